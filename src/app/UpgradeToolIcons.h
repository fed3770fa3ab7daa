#pragma once

#include <QList>
#include <QPixmap>

// The upgrade window's image list: ten 16 x 16 images, by index.
//  0 open folder      1 folder, greyed
//  2 exit door        3 door, greyed
//  4 green check      5 check, greyed
//  6 red cross        7 cross, greyed
//  8 program (chip with an arrow into it)
//  9 reset (circular arrow)
namespace UpgradeToolIcons {
inline constexpr int ImageSize = 16;
inline constexpr int ImageCount = 10;

enum Image {
    OpenFolder = 0,
    OpenFolderGreyed = 1,
    ExitDoor = 2,
    ExitDoorGreyed = 3,
    CheckGreen = 4,
    CheckGreyed = 5,
    CrossRed = 6,
    CrossGreyed = 7,
    ProgramChip = 8,
    ResetArrow = 9,
};

QList<QPixmap> makeImageList();
} // namespace UpgradeToolIcons
