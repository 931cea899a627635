// The options as start-up reads them from the settings.

#include "services/options.h"

#include "services/command_line.h"
#include "services/settings_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace tarnwell {
namespace {

// A stored text may hold any number; reading it rounds it without squeezing it into an int.
TEST(Options, StoredValueIsTheRoundedNumber)
{
    const struct {
        const char *text;
        double value;
    } cases[]
        = { { "3e9", 3e9 }, { "-1e300", -1e300 }, { "2.5", 2 }, { "-0.6", -1 }, { "abc", 0 } };
    for (const auto &c : cases)
        EXPECT_EQ(Options::storedValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

// The temporary folder is TEMP, else TMPDIR, else the system's; without a setting the log file
// is the product's in it.
TEST(Options, TheTemporaryFolderIsTempElseTmpdirElseTheSystems)
{
    const QTemporaryDir temp;
    const QTemporaryDir tmpdir;
    const struct {
        const char *name;
        std::optional<QString> temp;
        std::optional<QString> tmpdir;
        QString expected; // empty: the system's
    } cases[] = {
        { "both", temp.path(), tmpdir.path(), temp.path() },
        { "TMPDIR only", std::nullopt, tmpdir.path(), tmpdir.path() },
        { "neither", std::nullopt, std::nullopt, QString() },
    };
    const std::optional<QByteArray> savedTemp
        = qEnvironmentVariableIsSet("TEMP") ? std::optional(qgetenv("TEMP")) : std::nullopt;
    const std::optional<QByteArray> savedTmpdir
        = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qunsetenv("TEMP");
        qunsetenv("TMPDIR");
        const QString expected = c.expected.isEmpty() ? QDir::tempPath() : c.expected;
        if (c.temp)
            qputenv("TEMP", c.temp->toUtf8());
        if (c.tmpdir)
            qputenv("TMPDIR", c.tmpdir->toUtf8());
        MemorySettingsStore settings;
        LogAndWorkspace values;
        ErrorInfo error;
        ASSERT_TRUE(Options(settings).readLogAndWorkspace(CommandLine(), values, error));
        EXPECT_EQ(values.TempFolder, expected);
        EXPECT_EQ(values.LogFileName, expected + u'/' + ProductName() + QStringLiteral(".LOG"));
    }
    for (const auto &[name, saved] :
        { std::pair { "TEMP", savedTemp }, { "TMPDIR", savedTmpdir } }) {
        if (saved)
            qputenv(name, *saved);
        else
            qunsetenv(name);
    }
}

} // namespace
} // namespace tarnwell
