/*
 * Exercises two modal windows in a row: a warning that must be acknowledged, then the entry of a
 * charge current. Since exec() blocks until its dialog closes, the user's clicks and keys are
 * registered with whenShown() before exec() is called. Calling exec() on the entry dialog brings
 * up the warning first, so most scripts pair acknowledgeWarning() with a second step for the entry
 * dialog. The fixture keeps two records: applied holds what the dialog handed on, and seen holds
 * the order in which things happened.
 */
#include "ScriptedUser.h"
#include "app/CurrentWarning.h"
#include "app/EnterCurrent.h"

#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(CurrentWarning, HoldsTheFiveLinesExactly) {
    TformCurrentWarning warning;
    const QStringList expected = {
        "!! WARNING !!",
        "Entering an incorrect charging current could cause ",
        "the battery to \"rapidly disassemble\" and/or catch ",
        "fire.  Never enter a charging current value greater ",
        "than the listed capacity of the battery.",
    };
    EXPECT_EQ(warning.lines(), expected);
    EXPECT_TRUE(warning.memoWarning->isReadOnly());
    EXPECT_TRUE(warning.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(warning.size(), QSize(444, 195));
    EXPECT_EQ(warning.memoWarning->geometry(), QRect(0, 0, 444, 137));
    EXPECT_EQ(warning.btnAcknowledge->text(), "Acknowledge Warning");
    EXPECT_EQ(warning.btnAcknowledge->size(), QSize(200, 34));
    EXPECT_EQ(warning.windowTitle(), "Enter Charge Current");
}

TEST(CurrentWarning, AcknowledgeClosesIt) {
    TformCurrentWarning warning;
    // The click must be arranged before exec(), which does not return while the warning is open.
    whenShown(&warning, [&] { QTest::mouseClick(warning.btnAcknowledge, Qt::LeftButton); });
    EXPECT_EQ(warning.exec(), QDialog::Accepted);
    EXPECT_FALSE(warning.isVisible());
}

// The current-entry dialog as the main window owns it, with each current it hands on.
struct CurrentEntry : ::testing::Test {
    TformCurrentWarning warning;
    // Charger number and current in mA, one pair for each call of the dialog's callback.
    std::vector<std::pair<int, int>> applied;
    std::vector<std::string> seen;
    // The dialog keeps company with members its callback uses, so it is declared last: warning,
    // applied and seen exist before it and are destroyed after it.
    TformEnterCurrent dialog{&warning, [this](int charger, int mA) {
                                 applied.emplace_back(charger, mA);
                                 // The main window reports a bad value while the dialog is up.
                                 seen.push_back(dialog.isVisible() ? "applied while open"
                                                                   : "applied after close");
                             }};

    // The user reads the warning and acknowledges it; the dialog must not be up yet.
    void acknowledgeWarning() {
        whenShown(&warning, [this] {
            // If the dialog were already up behind the warning, the other text would land in seen
            // and the expected sequences would no longer match.
            seen.push_back(dialog.isVisible() ? "warning over dialog" : "warning");
            QTest::mouseClick(warning.btnAcknowledge, Qt::LeftButton);
        });
    }

    // The member pointer chooses which button of the dialog is pressed, btnOK or btnCancel. This
    // only registers the two steps; the caller still has to run dialog.exec().
    void enterAndPress(double value, QPushButton *TformEnterCurrent::*button) {
        acknowledgeWarning();
        whenShown(&dialog, [this, value, button] {
            seen.push_back("dialog");
            dialog.spineditChargeAmps->setValue(value);
            QTest::mouseClick(dialog.*button, Qt::LeftButton);
        });
    }
};

TEST_F(CurrentEntry, StartsAtFiftyWithTheLimitsOfTheEntry) {
    EXPECT_EQ(dialog.windowTitle(), "Enter Charge Current");
    EXPECT_EQ(dialog.size(), QSize(319, 238));
    EXPECT_EQ(dialog.spineditChargeAmps->value(), 50.0);
    EXPECT_EQ(dialog.spineditChargeAmps->singleStep(), 5.0);
    EXPECT_EQ(dialog.spineditChargeAmps->minimum(), 0.0);
    EXPECT_EQ(dialog.spineditChargeAmps->maximum(), 1000.0);
}

TEST_F(CurrentEntry, WarningComesFirstThenOkHandsOnTheRoundedValue) {
    struct Case {
        double entered;
        int handedOn;
    };
    // Halves go to the even neighbour; values outside 50-1000 are for the setter to refuse.
    const Case cases[] = {{52.5, 52}, {57.5, 58},    {120.0, 120}, {500.4, 500},
                          {45.0, 45}, {999.5, 1000}, {0.5, 0}};
    // Rounding halves up would turn 52.5 into 53 and 0.5 into 1, so these two rows tell the
    // methods apart; 57.5 and 999.5 give 58 and 1000 either way. One dialog serves all the rows,
    // hence the clearing of both records at the start of each round.
    for (const Case &c : cases) {
        applied.clear();
        seen.clear();
        dialog.Charger = 2;
        enterAndPress(c.entered, &TformEnterCurrent::btnOK);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted) << c.entered;
        EXPECT_EQ(seen, (std::vector<std::string>{"warning", "dialog", "applied while open"}))
            << c.entered;
        EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{2, c.handedOn}})) << c.entered;
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(CurrentEntry, OkReportsTheChargerItWasOpenedFor) {
    dialog.Charger = 1;
    enterAndPress(300, &TformEnterCurrent::btnOK);
    dialog.exec();
    EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{1, 300}}));
}

TEST_F(CurrentEntry, CancelChangesNothing) {
    enterAndPress(700, &TformEnterCurrent::btnCancel);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(seen, (std::vector<std::string>{"warning", "dialog"}));
    EXPECT_TRUE(applied.empty());
}

TEST_F(CurrentEntry, KeepsTheLastValueFromOneShowingToTheNext) {
    enterAndPress(120, &TformEnterCurrent::btnOK);
    dialog.exec();

    // Starts at a value other than 120, so the check below also fails if the second script never
    // ran.
    double shownNextTime = 0;
    acknowledgeWarning();
    whenShown(&dialog, [&] {
        shownNextTime = dialog.spineditChargeAmps->value();
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    dialog.exec();
    EXPECT_EQ(shownNextTime, 120.0);
}

TEST_F(CurrentEntry, EscapeAtTheWarningAbandonsTheEntry) {
    // No step is registered for the entry dialog, because leaving the warning with Escape must end
    // exec() before that dialog comes up.
    whenShown(&warning, [this] { QTest::keyClick(&warning, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(applied.empty());
}

TEST_F(CurrentEntry, EnterInTheSpinEditPressesOk) {
    dialog.Charger = 2;
    acknowledgeWarning();
    whenShown(&dialog, [this] {
        dialog.spineditChargeAmps->setFocus();
        // With the old text selected, the typed digits replace the starting 50 instead of being
        // inserted into it.
        dialog.spineditChargeAmps->selectAll();
        QTest::keyClicks(dialog.spineditChargeAmps, "635");
        QTest::keyClick(dialog.spineditChargeAmps, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{2, 635}}));
}

} // namespace
