#pragma once

// What a conversion leaves in the libraries of an installation, without the numbers and times
// that differ from run to run: every profile (with the values of the library's own profile
// columns), folder, folder item (with its neighbour in the display chain), root object, trustee
// row, project, component and activity row, each named by
// the names of what it refers to. Two runs that end in the same state give the same lines,
// whatever keys they used up on the way; a duplicate, an orphan or a missing row shows.

#include <QString>
#include <QStringList>

namespace dmtest {

// The sorted lines of every library of the installation in `folder`, each beginning with its
// library's name. Throws std::runtime_error when a library cannot be read.
QStringList canonicalDump(const QString &folder);

} // namespace dmtest
