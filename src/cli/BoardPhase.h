#pragma once

#include <QString>

// The steps of one board's command, in the order they come; BoardResult::phase holds the last
// one reached. Written into --json results and read back from workers' progress lines.
namespace BoardPhase {
inline const QString Select = QStringLiteral("select");
inline const QString Enter = QStringLiteral("enter");
inline const QString Connect = QStringLiteral("connect");
// --skip-current: the program region read back and compared before anything is erased.
inline const QString Compare = QStringLiteral("compare");
inline const QString Erase = QStringLiteral("erase");
inline const QString Program = QStringLiteral("program");
inline const QString Verify = QStringLiteral("verify");
inline const QString Read = QStringLiteral("read");
inline const QString Info = QStringLiteral("info");
inline const QString Reset = QStringLiteral("reset");
inline const QString Return = QStringLiteral("return");
inline const QString Done = QStringLiteral("done");
} // namespace BoardPhase
