#include <QByteArray>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The character set the environment's locale names, as the C library picks it: LC_ALL, then
// LC_CTYPE, then LANG.
bool environmentLocaleIsUtf8() {
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(name).toLower();
        if (!value.isEmpty())
            return value.contains("utf-8") || value.contains("utf8");
    }
    return false;
}

} // namespace

// Every test program runs an event loop owner: the waits of the program sleep in it.
int main(int argc, char **argv) {
    // The programs the tests start (lumarek-flash) run in a UTF-8 locale, as in a terminal of
    // a desktop session; without one Qt warns on stderr, which the tests read. A fresh
    // minimal system sets no locale at all.
    if (!environmentLocaleIsUtf8())
        qputenv("LC_ALL", "C.UTF-8");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
