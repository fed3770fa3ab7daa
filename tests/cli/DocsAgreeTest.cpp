/*
 * Compares the command and option names found in four texts: the output of a --help run and three
 * files of the source tree. Each text is cut down to its relevant sections, and regular
 * expressions collect the names there into sets. The --help sets are the reference that the test
 * compares every place with, so they have to stay first in the list.
 */
#include "CliRun.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

// The manual page, --help, the bash completion and the README's flasher section name the same
// commands and options.
namespace {

using Names = QSet<QString>;

// The source tree's path is fixed when the test is compiled. A file that can't be opened fails the
// test but still returns empty text, so the comparisons run on.
QString sourceFile(const QString &path) {
    QFile file(QStringLiteral(LUMAREK_SOURCE_DIR "/") + path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The text after begin up to end.
QString between(const QString &text, const QString &begin, const QString &end) {
    const qsizetype from = text.indexOf(begin);
    EXPECT_GE(from, 0) << begin.toStdString();
    // The search for end starts after begin, so end may be a string that also occurs earlier, such
    // as a plain newline. Without an end the rest of the text is taken.
    const qsizetype to = text.indexOf(end, from + begin.size());
    const qsizetype start = from + begin.size();
    return text.mid(start, to < 0 ? -1 : to - start);
}

Names optionsIn(const QString &text) {
    Names names;
    // The lookbehind keeps hyphens inside words out: "--no-reset" is taken whole, while
    // "read-back" yields no option "-back".
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
    for (const QRegularExpressionMatch &match : option.globalMatch(text))
        names << match.captured(1);
    return names;
}

Names wordsAfter(const QString &text, const QRegularExpression &pattern) {
    Names names;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        names << match.captured(1);
    return names;
}

struct Documented {
    const char *where;
    Names commands;
    Names options;
};

std::vector<Documented> everyPlace() {
    const CliRun help = runCli({"--help"});
    const QString helpText = help.out;
    // Exactly two spaces of indent mark a command, so the deeper indented continuation lines of a
    // description don't match.
    const QRegularExpression helpCommand(QStringLiteral("(?m)^  ([a-z]+)\\s"));

    // The manual page writes hyphens as "\-", which the option pattern would not recognise.
    const QString man = sourceFile("packaging/lumarek-flash.1").replace("\\-", "-");
    const QString manCommands = between(man, ".SH COMMANDS", ".SH OPTIONS");
    const QRegularExpression manCommand(QStringLiteral("(?m)^\\.TP\\n\\.BI? ([a-z]+)"));

    const QString completion = sourceFile("packaging/completion/lumarek-flash");
    const QString completionCommands = between(completion, "local commands=\"", "\n");
    const QString completionOptions = between(completion, "local options=\"", "\"\n");

    const QString readme =
        between(sourceFile("README.md"), "<!-- lumarek-flash commands and options -->",
                "<!-- /lumarek-flash commands and options -->");
    // A table row counts when its first cell opens with code. The name ends at a space or a
    // backtick, so a command followed by its arguments also matches.
    const QRegularExpression readmeCommand(QStringLiteral("(?m)^\\| `([a-z]+)[ `]"));

    return {
        {"--help", wordsAfter(between(helpText, "Commands:", "\n\n"), helpCommand),
         optionsIn(between(helpText, "Options:", "Arguments:"))},
        {"the manual page", wordsAfter(manCommands, manCommand),
         optionsIn(between(man, ".SH OPTIONS", ".SH OUTPUT"))},
        {"the bash completion",
         wordsAfter(completionCommands, QRegularExpression(QStringLiteral("([a-z]+)"))),
         optionsIn(completionOptions)},
        {"the README", wordsAfter(readme, readmeCommand), optionsIn(readme)},
    };
}

// A QSet has no stable order; sorting makes two lists in a failure message easy to compare.
std::string listed(const Names &names) {
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(' ').toStdString();
}

TEST(DocsAgree, CommandsAndOptionsAreTheSameEverywhere) {
    const std::vector<Documented> places = everyPlace();
    const Documented &help = places.front();
    // Patterns that no longer match anything would give empty sets, and those are equal
    // everywhere. The lower bounds make that fail.
    ASSERT_GE(help.commands.size(), 7) << listed(help.commands);
    ASSERT_GE(help.options.size(), 20) << listed(help.options);
    for (const Documented &place : places) {
        EXPECT_EQ(place.commands, help.commands)
            << place.where << " names the commands " << listed(place.commands) << "; --help "
            << listed(help.commands);
        EXPECT_EQ(place.options, help.options)
            << place.where << " names the options " << listed(place.options) << "; --help "
            << listed(help.options);
    }
}

} // namespace
