#!/usr/bin/python3
"""The main window read through AT-SPI, as the Orca screen reader reads it: the switch, the
slider, the status lamps and the status box, the events a change of a charger's status
sends, the warning before the current dialog, and the slider's value after an entry beyond
its range. Usage: main_window_atspi.py PROGRAM RESULTS_FOLDER. Writes what it read to the
results folder and exits non-zero, naming the check, when one fails."""

import os
import sys

from atspi_session import (Events, Failure, ProgramUnderXvfb, describe, do_action, find, pump,
                           states, tree, value_of)

MAIN_TITLE = "Velmora Riva VuRa Ruvuzor"
WARNING = ("!! WARNING !! Entering an incorrect charging current could cause the battery to "
           "\"rapidly disassemble\" and/or catch fire. Never enter a charging current value "
           "greater than the listed capacity of the battery.")


FAILED = []


def check(condition, what):
    """Notes a failed check and goes on, so that one run names every check that fails."""
    if condition:
        print("ok:", what)
    else:
        print("FAILED:", what)
        FAILED.append(what)


def wait_for(seconds, condition, what):
    if not pump(seconds, condition):
        raise Failure("timed out waiting for " + what)


def lamps_of(main, charger):
    return {obj.name[len(charger) + 1:]: obj
            for obj in [find(main, name="%s %s" % (charger, lamp))
                        for lamp in ("Shutdown", "Standby", "Charging", "Done", "Fault")]}


def run(program, results):
    os.makedirs(results, exist_ok=True)
    with ProgramUnderXvfb(program, ["--virtual-board"]) as session:
        app = session.application()
        main = None

        def main_window():
            nonlocal main
            main = find(app, name=MAIN_TITLE) if app.childCount else None
            return main is not None

        wait_for(30, main_window, "the main window")
        wait_for(30, lambda: find(main, role="label", name="Connection complete") is not None,
                 "Connection complete in the status bar")

        # The lamps say their names and whether they are lit.
        lamps = lamps_of(main, "Charger #1")
        for lamp, obj in lamps.items():
            if obj is None:
                raise Failure("the lamp Charger #1 %s is not in the tree" % lamp)
            check(obj.getRoleName() == "label", "the lamp %s reads as a label" % obj.name)
        check(lamps["Shutdown"].description == "lit", "Shutdown is lit at the start")
        check(all(lamps[l].description == "dark" for l in lamps if l != "Shutdown"),
              "the other lamps are dark at the start")

        events = Events()
        power = find(main, role="check box", name="Charger #1 power")
        check(power is not None and "checked" not in states(power), "the switch reads off")
        do_action(power, "Toggle")

        def charging_announced():
            return any(e["type"] == "object:announcement" and
                       e["data"] == "Charger #1 status: Charging" for e in events.seen)

        wait_for(15, lambda: find(main, name="Charger #1 status: Charging") is not None,
                 "the status box to name Charger #1 charging")
        pump(3, charging_announced)
        pump(0.5)
        status_events = events.lines()

        check(main.getRoleName() == "frame", "the main window reads as a frame")
        lines = tree(main)
        with open(os.path.join(results, "main-window-tree.txt"), "w") as out:
            out.write("\n".join(lines) + "\n")
        with open(os.path.join(results, "status-change-events.txt"), "w") as out:
            out.write("\n".join(status_events) + "\n")
        print("== AT-SPI tree of the main window, Charger #1 charging ==")
        print("\n".join(lines))
        print("== AT-SPI events after the switch's Toggle ==")
        print("\n".join(status_events))

        check("checked" in states(power), "the switch reads checked while the charger is on")
        status = find(main, contains="Charger #1 status")
        check(status.name == "Charger #1 status: Charging", "the status box names the status")
        check(charging_announced(), "the change is announced: 'Charger #1 status: Charging'")
        announcement = [e for e in events.seen if e["type"] == "object:announcement"]
        check(bool(announcement) and announcement[0]["source"] ==
              "panel 'Charger #1 status: Charging'",
              "the announcement comes from the status box")
        check(lamps["Charging"].description == "lit" and lamps["Shutdown"].description == "dark",
              "Charging is lit and Shutdown dark")
        described = {e["source"] for e in events.seen
                     if e["type"] == "object:property-change:accessible-description"}
        check({"label 'Charger #1 Charging'", "label 'Charger #1 Shutdown'"} <= described,
              "the lamps' changes reach the reader as description changes")

        # The warning is heard before the current dialog, and the slider then speaks the
        # current that its label shows.
        events.clear()
        do_action(find(main, role="push button", name="Enter Current for Charger #1"), "Press")
        warning = []

        def warning_dialog():
            for window in app:
                if window is not None and find(window, name="Acknowledge Warning"):
                    warning.append(window)
                    return True
            return False

        wait_for(10, warning_dialog, "the warning dialog")
        dialog = warning[0]
        button = find(dialog, role="push button", name="Acknowledge Warning")
        print("== the warning dialog ==")
        print("\n".join(tree(dialog)))
        check(dialog.getRoleName() == "dialog" and dialog.description == WARNING,
              "the warning is the dialog's description")
        check(button.description == WARNING, "the warning is the button's description")
        check("focused" in states(button), "the focus is on Acknowledge Warning")
        do_action(button, "Press")

        entry = []

        def entry_dialog():
            for window in app:
                if window is not None and find(window, role="spin button"):
                    entry.append(window)
                    return True
            return False

        wait_for(10, entry_dialog, "the current entry dialog")
        spin = find(entry[0], role="spin button")
        spin.queryValue().currentValue = 500.0
        do_action(find(entry[0], role="push button", name="OK"), "Press")
        wait_for(10, lambda: find(main, role="label", name="500mA") is not None,
                 "the label to read 500mA")
        slider = find(main, role="slider", contains="Charger #1 current")
        print("== after Enter Current with 500 ==")
        print(describe(slider))
        check(value_of(slider) == 500.0, "the slider's value is the 500 mA the label shows")
        check(slider.name == "Charger #1 current in mA", "the slider's name gives the unit")

        # Captions as the window manager gets them: no application name appended.
        captions = session.window_names()
        check(MAIN_TITLE in captions, "the main window's caption is its own title")
        check(not any("Vera DuRa Dadadev Orivozu" in c for c in captions),
              "no caption has the application name appended")
    return 0


def main():
    try:
        run(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    if FAILED:
        print("%d checks failed" % len(FAILED))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
