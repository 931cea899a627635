/*
 * Tests reading values from a registry kept as a text file named registry.ini in an installation
 * folder. The fixture writes a sample into a temporary folder, and ReadRegistryValue looks up a
 * backslash path made of a hive, a chain of keys and a value name, giving an invalid QVariant for
 * anything it cannot find. Further cases check that a registry.ini that is no readable UTF-8
 * regular file reads as empty and reports its reason. Others check that, without a folder
 * argument, DM_HOME chooses the folder, and that RegistryKey opens keys one step at a time once a
 * hive is selected.
 */
#include "services/registry.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace tarnwell {
namespace {

// Besides plain entries the sample holds a comment line, spaces around "=" that must not reach the
// value ("PatchLevel = 7" reads as "7"), an empty value, and a value holding "=", which shows only
// the first "=" parts name from value. Lines end in CR LF.
const char kRegistry[] = "; DM installation registry\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient]\r\n"
                         "Version=5.3\r\n"
                         "PatchLevel = 7\r\n"
                         "Empty=\r\n"
                         "Path=C:\\Program Files\\DM=x\r\n"
                         "\r\n"
                         "[HKEY_CURRENT_USER\\Software\\DMVendor\\DMClient\\Settings]\r\n"
                         "Library=MAIN\r\n";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The QFile closes when SetUp returns, so all bytes are on disk before any test reads the
        // file.
        QFile file(QDir(dir.path()).filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Every fixture test reads a file that begins with these three bytes, so the lookups pass
        // only if the reader gets past them.
        file.write("\xEF\xBB\xBF"); // written by a Windows editor
        file.write(kRegistry);
    }

    // The second argument names the folder in which registry.ini is looked for, here the fixture's
    // own.
    QVariant read(const char *path) const
    {
        return ReadRegistryValue(QString::fromUtf8(path), dir.path());
    }

    QTemporaryDir dir;
};

// The second case spells hive, keys and value name in other cases and must still find "5.3", so
// every part of the path matches without regard to case.
TEST_F(RegistryTest, ReadsStoredValues)
{
    const struct {
        const char *path;
        const char *value;
    } cases[] = {
        { "HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Version", "5.3" },
        { "hkey_local_machine\\SOFTWARE\\dmvendor\\DMCLIENT\\version", "5.3" },
        { "HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\PatchLevel", "7" },
        { "HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Empty", "" },
        { "HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Path", "C:\\Program Files\\DM=x" },
        { "HKEY_CURRENT_USER\\Software\\DMVendor\\DMClient\\Settings\\Library", "MAIN" },
    };
    // ASSERT stops at the first miss, so an invalid value is never compared as a string.
    for (const auto &c : cases) {
        const QVariant value = read(c.path);
        ASSERT_TRUE(value.isValid()) << c.path;
        EXPECT_EQ(value.toString(), QString::fromUtf8(c.value)) << c.path;
    }
}

// Each path misses for its own reason: no hive, an empty path, the hive in a short form, a hive
// not in the file, a wrong key, a missing value, a key chain that stops short, one that goes past
// the value, and Library looked up one key above the section that holds it.
TEST_F(RegistryTest, AnythingMissingReadsAsEmpty)
{
    const char *cases[] = {
        "Version",
        "",
        "HKLM\\Software\\DMVendor\\DMClient\\Version",
        "HKEY_USERS\\Software\\DMVendor\\DMClient\\Version",
        "HKEY_LOCAL_MACHINE\\Software\\Other\\DMClient\\Version",
        "HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Missing",
        "HKEY_LOCAL_MACHINE\\Software\\DMVendor\\Version",
        "HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Version\\Deeper",
        "HKEY_CURRENT_USER\\Software\\DMVendor\\DMClient\\Library",
    };
    for (const char *path : cases)
        EXPECT_FALSE(read(path).isValid()) << path;
}

// A folder without registry.ini gives an invalid value instead of an error.
TEST_F(RegistryTest, NoRegistryFileReadsAsEmpty)
{
    QTemporaryDir empty;
    EXPECT_FALSE(ReadRegistryValue(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Version"), empty.path())
                     .isValid());
}

TEST_F(RegistryTest, ARegistryThatIsNoRegularFileReadsAsEmptyAndIsNamed)
{
    QTemporaryDir other;
    const QString fileName = QDir(other.path()).filePath(QStringLiteral("registry.ini"));
    // A named pipe nobody writes to would never end a read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
    QString error;
    // load reports through the error pointer and still returns a RegistryFile, one with no keys,
    // so callers get a usable empty registry.
    const RegistryFile registry = RegistryFile::load(fileName, &error);
    EXPECT_FALSE(registry.hasKey(QStringLiteral("HKEY_LOCAL_MACHINE")));
    // The message is the full file name followed by the reason.
    EXPECT_EQ(error, fileName + QStringLiteral(" is a FIFO (named pipe), not a regular file"));
    EXPECT_FALSE(ReadRegistryValue(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Version"), other.path())
                     .isValid());
}

// A registry that is there but cannot be read reads as one without values, and the caller learns
// why (to log it once); a missing one is no problem.
TEST(RegistryProblems, ARegistryThatCannotBeReadIsNamedWithItsReason)
{
    // Each case builds registry.ini in a fresh folder with `make` and reads a value the sample
    // text would give, so only the file's kind, size or bytes can make the read fail.
    const QString path = u"HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Version"_s;
    // Read as UTF-8 this text would give "5.3"; the garbage, zero-byte and UTF-16 cases start from
    // it.
    const QByteArray text = "[HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient]\r\nVersion=5.3\r\n";
    // True only if the whole byte array was written.
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    // WriteBom puts the UTF-16LE byte order mark in front of the encoded text, the form the "is
    // UTF-16 text" reason is expected for.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray unicode = utf16.encode(QString::fromUtf8(text));
    const struct {
        const char *name;
        std::function<bool(const QString &)> make;
        QString reason; // after the file's name; empty: no problem
    } cases[] = {
        { "missing", [](const QString &) { return true; }, QString() },
        { "a FIFO",
            [](const QString &f) { return ::mkfifo(QFile::encodeName(f).constData(), 0600) == 0; },
            u" is a FIFO (named pipe), not a regular file"_s },
        { "a folder", [](const QString &f) { return QDir().mkpath(f); },
            u" is a folder, not a file"_s },
        { "a link to a device", [](const QString &f) { return QFile::link(u"/dev/zero"_s, f); },
            u" is a device, not a regular file"_s },
        { "a link loop", [](const QString &f) { return QFile::link(f, f); },
            u" is a symbolic link loop"_s },
        { "too large",
            [](const QString &f) {
                QFile out(f);
                // resize sets the length to 5 * 1024 * 1024 = 5242880 bytes, above the 4194304 the
                // reason names, without writing any text.
                return out.open(QIODevice::WriteOnly) && out.resize(5 * 1024 * 1024);
            },
            u" is larger than the 4194304 bytes such a file may hold"_s },
        { "garbage", [&](const QString &f) { return write(f, text + "\x80\xC3("); },
            u" is not UTF-8 text"_s },
        { "zero bytes", [&](const QString &f) { return write(f, text + QByteArray(3, '\0')); },
            u" is not UTF-8 text"_s },
        { "UTF-16", [&](const QString &f) { return write(f, unicode); },
            u" is UTF-16 text; the registry is read as UTF-8 text"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"registry.ini"_s);
        ASSERT_TRUE(c.make(file));
        QString problem;
        EXPECT_FALSE(ReadRegistryValue(path, dir.path(), &problem).isValid());
        // The missing case expects `problem` to stay empty; every other one expects the file's
        // full name followed by its reason.
        EXPECT_EQ(problem, c.reason.isEmpty() ? QString() : file + c.reason);
    }
}

TEST_F(RegistryTest, DefaultInstallationFolderComesFromDmHome)
{
    // The variable is put back before the EXPECT below, so a failing check cannot leave DM_HOME
    // pointing at the deleted temporary folder.
    const QByteArray saved = qgetenv("DM_HOME");
    qputenv("DM_HOME", dir.path().toUtf8());
    const QVariant value = ReadRegistryValue(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\DMVendor\\DMClient\\Version"));
    if (saved.isNull())
        qunsetenv("DM_HOME");
    else
        qputenv("DM_HOME", saved);
    EXPECT_EQ(value.toString(), QStringLiteral("5.3"));
}

TEST(RegistryKey, OpensKeysStepByStep)
{
    // parse builds the registry from text with no file involved; RegistryKey takes it as a shared
    // pointer to const.
    auto file
        = std::make_shared<const RegistryFile>(RegistryFile::parse(QString::fromUtf8(kRegistry)));
    RegistryKey key(file);
    EXPECT_FALSE(key.OpenSubKey(QStringLiteral("Software"))); // no hive selected yet
    // A hive number it does not know is refused.
    EXPECT_FALSE(key.SelectHive(9));
    ASSERT_TRUE(key.SelectHive(RegistryKey::LocalMachine));

    std::optional<RegistryKey> software = key.OpenSubKey(QStringLiteral("software"));
    ASSERT_TRUE(software);
    // A key that only leads to other keys holds no value of its own.
    EXPECT_FALSE(software->ReadValue(QStringLiteral("Version")).isValid());
    // Key names match whole: "Soft" does not open "Software".
    EXPECT_FALSE(software->OpenSubKey(QStringLiteral("Soft")));
    // The chain through -> relies on DMVendor being there; only the final result is checked.
    std::optional<RegistryKey> client
        = software->OpenSubKey(QStringLiteral("DMVendor"))->OpenSubKey(QStringLiteral("DMClient"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->ReadValue(QStringLiteral("VERSION")).toString(), QStringLiteral("5.3"));
}

} // namespace
} // namespace tarnwell
