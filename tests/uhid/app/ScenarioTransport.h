#pragma once

#include <QString>
#include <memory>

class HidController;

// Where the board of a scenario lives. In-process it is the virtual bench on its virtual
// controller; in the test machine it is the same bench behind /dev/uhid, reached through the
// program's default controller (hidapi + udev) and moved by the device program's commands.
class ScenarioTransport {
  public:
    virtual ~ScenarioTransport() = default;

    // The transport the environment asks for: the test machine's devices when the device
    // program's control FIFO is named, else the virtual bench.
    static std::unique_ptr<ScenarioTransport> fromEnvironment();

    virtual QString name() const = 0;
    virtual HidController &controller() = 0;
    // Program time runs at this rate of real time (TimeBase::setScale).
    virtual double timeScale() const = 0;

    virtual void plugBoard() = 0;
    // Takes both the board and its bootloader off the bus, whichever is there.
    virtual void unplugAll() = 0;

    // Program milliseconds each report of the board takes, each way.
    virtual void paceBoard(int ms) = 0;
    // Plugs a device the program does not know in and out again and again, whatever the
    // program is busy with, as often as the transport carries it; stopped, it is unplugged.
    virtual void startStrangerChurn() = 0;
    virtual void stopStrangerChurn() = 0;
};
