// The INI file as the program reads and writes it.

#include "settings/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test gets a fixture of its own, and so a fresh temporary folder that QTemporaryDir deletes
// when the fixture is destroyed.
class IniFileTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Opening with WriteOnly truncates, so a second call in one test replaces the former content;
    // the table of quoted values below relies on that. The local QFile closes on return, which
    // puts the bytes on disk before the caller hands the path to IniFile.
    QString write(const QByteArray &content) {
        const QString path = m_dir.filePath(QStringLiteral("Lumarek.INI"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Without the Text flag the bytes come back as stored, line endings included. A file that
    // cannot be opened gives the same empty array as an empty one.
    QByteArray read(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, SectionsAndKeysAreFoundWhateverTheirCase) {
    // The spaces around the equals sign and after 0x1209 are there to show that both key and value
    // are trimmed.
    const IniFile ini(write("[SETUP]\r\ndebug window=OpenDbg\r\nVendor ID = 0x1209 \r\n"));
    EXPECT_EQ(ini.ReadString("Setup", "Debug Window", "NO"), QStringLiteral("OpenDbg"));
    EXPECT_EQ(ini.ReadString("setup", "VENDOR ID", "0000"), QStringLiteral("0x1209"));
    EXPECT_EQ(ini.ReadString("Setup", "Rudu VeDo PID", "0000"), QStringLiteral("0000"));
    EXPECT_EQ(ini.ReadString("Other", "Debug Window", "NO"), QStringLiteral("NO"));
}

TEST_F(IniFileTest, AMissingFileReadsAsDefaults) {
    const IniFile ini(m_dir.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(ini.ReadString("Setup", "HEX File Dir", QString()), QString());
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("none.ini"))));
}

TEST_F(IniFileTest, WritingAKeyReplacesItsValueInPlace) {
    const QString path = write("[Setup]\r\nHEX File Dir=/old/\r\n; keep me\r\nVendor ID=1\r\n");
    IniFile ini(path);
    ini.WriteString("Setup", "hex file dir", "/new dir/");
    QList<QByteArray> lines = read(path).split('\n');
    // Splitting leaves an empty entry after the last newline. The expected lines hold no carriage
    // return, so CRLF input is written back with bare line feeds.
    lines.removeAll(QByteArray());
    EXPECT_EQ(lines,
              (QList<QByteArray>{"[Setup]", "HEX File Dir=/new dir/", "; keep me", "Vendor ID=1"}));
    EXPECT_EQ(IniFile(path).ReadString("Setup", "HEX File Dir", QString()),
              QStringLiteral("/new dir/"));
}

TEST_F(IniFileTest, AFolderThatCannotBeWrittenIsAnError) {
    // Neither parent folder exists, and WriteString is expected to throw rather than create them.
    IniFile ini(m_dir.filePath(QStringLiteral("missing/folder/Lumarek.INI")));
    EXPECT_THROW(ini.WriteString("Setup", "HEX File Dir", "/x/"), std::runtime_error);
}

// Hand-edited files quote values; one pair of surrounding double quotes is dropped, as the
// INI functions of the platform the file format comes from do.
TEST_F(IniFileTest, OnePairOfSurroundingDoubleQuotesIsDropped) {
    struct Case {
        QByteArray written;
        QString read;
    };
    // Trimming comes before unquoting, as the third case shows. A lone quote is not a pair and
    // stays, while an empty pair gives an empty string and not the default NO, because the key is
    // present.
    const Case cases[] = {
        {R"("0x1209")", QStringLiteral("0x1209")},
        {R"("OpenDbg")", QStringLiteral("OpenDbg")},
        {R"( "OpenDbg" )", QStringLiteral("OpenDbg")},
        {R"(""OpenDbg"")", QStringLiteral("\"OpenDbg\"")},
        {R"("")", QString()},
        {R"(")", QStringLiteral("\"")},
        {R"("OpenDbg)", QStringLiteral("\"OpenDbg")},
        {R"(OpenDbg")", QStringLiteral("OpenDbg\"")},
        {R"(/a "b" c/)", QStringLiteral("/a \"b\" c/")},
        {R"('OpenDbg')", QStringLiteral("'OpenDbg'")},
    };
    for (const Case &c : cases) {
        const IniFile ini(write("[Setup]\r\nDebug Window=" + c.written + "\r\n"));
        EXPECT_EQ(ini.ReadString("Setup", "Debug Window", "NO"), c.read) << c.written.data();
    }
}

TEST_F(IniFileTest, WritingLeavesQuotedValuesAsTheyStand) {
    const QString path = write("[Setup]\r\nVendor ID=\"0x1209\"\r\nHEX File Dir=/old/\r\n");
    IniFile(path).WriteString("Setup", "HEX File Dir", "/new/");
    QList<QByteArray> lines = read(path).split('\n');
    lines.removeAll(QByteArray());
    EXPECT_EQ(lines, (QList<QByteArray>{"[Setup]", "Vendor ID=\"0x1209\"", "HEX File Dir=/new/"}));
    // The quotes are dropped on reading only: the file still holds them, yet the value comes back
    // bare.
    EXPECT_EQ(IniFile(path).ReadString("Setup", "Vendor ID", "0000"), QStringLiteral("0x1209"));
}

} // namespace
