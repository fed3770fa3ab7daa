#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class BenchPort;
class VirtualBench;

// The commands both device programs take, on the bench of the user's stories (its "board"
// and "bootloader") and on the boards of a rack by their ports:
//   plug <device> | unplug <device> | pace board|bootloader <ms> | pull <port> <reports> | quit
// True when the words were one of them and it was carried out.
bool runBenchCommand(const QStringList &words, VirtualBench &bench,
                     const std::function<BenchPort *(const QString &port)> &portNamed);
