// Folder creation and filing at scale: N folders made under one root folder, then 10 documents
// filed into each, on a SQL Server kind library of the stand-in, with verbose logging off (the
// usual setting of a batch run). Prints folders per second and documents per second for each
// size, and the ratio of the per-document (and per-folder) cost at the largest size to the
// smallest.
//
// usage: bench-folder-engine [N ...]   (default: 1000 10000)

#include "common/session_fixture.h"
#include "dm/clock.h"
#include "dm/library_database.h"
#include "folders/folder_engine.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Times folder creation and document filing through the folder engine for each requested size. For
// each size, run builds its own session harness, creates a root folder and inserts the documents
// straight into the profile table. It then times N folder creations under the root, followed by
// filing kDocumentsPerFolder documents into each folder. main prints the rates and, when given two
// or more sizes, the last size's per-item costs over the first's.
constexpr int kDocumentsPerFolder = 10;
const QString kLibrary = u"MAINLIB"_s;

struct Figures {
    int folders = 0;
    double folderSeconds = 0;
    double documentSeconds = 0;

    double perFolder() const { return folderSeconds / folders; }
    // Divides by the number of filings, not folders: 1000 folders filed in 5 s gives 5 / 10000 =
    // 0.5 ms per document.
    double perDocument() const { return documentSeconds / (folders * kDocumentsPerFolder); }
};

[[noreturn]] void fail(const char *what, int n)
{
    std::fprintf(stderr, "failed: %s %d\n", what, n);
    std::exit(1);
}

// Documents of the operator, put straight into the library; their numbers.
std::vector<qint32> addDocuments(tarnwell::testing::SessionHarness &h, int count)
{
    dm::LibraryDatabase &db = h.dm.db(kLibrary);
    // The operator's person id serves as both AUTHOR and TYPIST of every inserted document.
    const qint32 author
        = h.dm.value(kLibrary, u"SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'OPERATOR'"_s)
              .toInt();
    std::vector<qint32> numbers;
    numbers.reserve(size_t(count));
    // All inserts go in one transaction, committed once after the loop.
    db.exec(u"BEGIN"_s);
    for (int i = 0; i < count; ++i) {
        // The same key is bound as ?1, so it fills both SYSTEM_ID and DOCNUMBER, and it is the
        // number later filed.
        const qint32 id = db.nextKey();
        std::vector<QVariantList> none;
        if (!db.query(u"INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, "
                      u"TYPIST, DEFAULT_RIGHTS) VALUES (?1, ?1, ?2, ?3, ?3, 0)"_s,
                { id, u"Document %1"_s.arg(i, 6, 10, QChar(u'0')), author }, &none))
            fail("document", i);
        numbers.push_back(id);
    }
    db.exec(u"COMMIT"_s);
    return numbers;
}

Figures run(int folders)
{
    tarnwell::testing::SessionHarness h({ dmtest::LibrarySpec { kLibrary, 1 } });
    // The harness clock stays installed until run resets it before returning, while h still
    // exists.
    dm::setClock(&h.feedback.clock);
    h.feedback.verbose.verbose = false;
    if (!h.start())
        fail("session", 0);
    tarnwell::FolderEngine engine(h.session);
    tarnwell::OptionValues options;
    options.CheckLogMethod = 0;
    engine.setOptions(options);

    // Parent 0 makes this a folder with no parent; a result of 0 means creation failed.
    const qint32 root = engine.CreateFolder(
        u"Bench Converted Projects"_s, 0, {}, 0, kLibrary, u"OPERATOR"_s, 0, {});
    if (root == 0)
        fail("root folder", 0);
    // The documents are loaded before the timer starts, so only folder creation and filing are
    // measured.
    const std::vector<qint32> documents = addDocuments(h, folders * kDocumentsPerFolder);

    Figures figures;
    figures.folders = folders;
    std::vector<qint32> made;
    made.reserve(size_t(folders));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < folders; ++i) {
        const qint32 folder = engine.CreateFolder(u"Project %1"_s.arg(i, 6, 10, QChar(u'0')), root,
            {}, 0, kLibrary, u"OPERATOR"_s, 0, {});
        if (folder == 0)
            fail("folder", i);
        made.push_back(folder);
    }
    figures.folderSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    for (int i = 0; i < folders; ++i)
        for (int d = 0; d < kDocumentsPerFolder; ++d)
            if (!engine.AddFolderItem(documents[size_t(i * kDocumentsPerFolder + d)],
                    made[size_t(i)], u"D"_s, 0, kLibrary, kLibrary))
                fail("document filed", i * kDocumentsPerFolder + d);
    figures.documentSeconds = timer.nsecsElapsed() / 1e9;
    // Cleared here because the clock lives in h, which is destroyed when run returns.
    dm::setClock(nullptr);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = { 1000, 10000 };

    std::vector<Figures> all;
    for (const int n : sizes) {
        const Figures f = run(n);
        std::printf(
            "%6d folders: %8.1f folders/s (%.2f ms each), %8.1f documents/s (%.2f ms each)\n",
            f.folders, 1 / f.perFolder(), f.perFolder() * 1e3, 1 / f.perDocument(),
            f.perDocument() * 1e3);
        std::fflush(stdout);
        all.push_back(f);
    }
    // Compares the last size with the first: per-document costs of 0.5 ms at 1000 and 0.6 ms at
    // 10000 print 1.20.
    if (all.size() > 1)
        std::printf("cost at %d relative to %d: per document %.2f, per folder %.2f\n",
            all.back().folders, all.front().folders,
            all.back().perDocument() / all.front().perDocument(),
            all.back().perFolder() / all.front().perFolder());
    return 0;
}
