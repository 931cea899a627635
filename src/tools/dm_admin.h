#pragma once

#include <QStringList>

// dm-admin commands: each takes the arguments after its name and returns the exit code.
int runInit(const QStringList &args);
int runLibraries(const QStringList &args);
int runSql(const QStringList &args);
int runDemo(const QStringList &args);
int runSet(const QStringList &args);
int runCurrent(const QStringList &args);

// Prints a line on stderr and returns 2 (wrong usage) or 1 (failure).
int usageError(const QString &text);
int failure(const QString &text);
