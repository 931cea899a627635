#pragma once

// Readable failure messages for Qt texts (and so for lists of them): the text between double
// quotes instead of a dump of its bytes.

#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
