#include <cstdio>

int main()
{
    std::fputs("usage: dm-admin init|demo|libraries|sql ...\n", stderr);
    return 2;
}
