#pragma once

#include "BoardResult.h"
#include "CliOptions.h"

#include <QString>

// In what state a command that was stopped (by a signal or a deadline) left its board, told
// from the last phase it reached, with the command that finishes the job. Empty when the
// command had ended.
QString stoppedBoardState(const BoardResult &result, const CliOptions &options);
