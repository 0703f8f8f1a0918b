#pragma once
// The state and rules of the scheduling window, without a display: the two section switches, the length
// choice and its drop-down indexes, the start time of day, what "Done" hands back and the window height.
//
// Values are seconds; -1 stands for a section that is off. Main thread only.
#include <QString>

#include <array>
#include <cstdint>

namespace zv {

class RecordTimerModel {
public:
    enum ControlType : unsigned { Custom = 0, Min30 = 1, Min60 = 2 };

    // Fixed heights of the window's parts (points); the title bar is 22.
    struct Heights {
        int bottom = 60;         // the Done area
        int startTitle = 44;     // start section's title row
        int startLower = 96;     // start section's note and time entry
        int durationTitle = 44;  // length section's title row
        int durationLower = 92;  // length section's note and choice buttons
        int customRow = 44;      // the three drop-downs
    };
    static constexpr int kTitleBarHeight = 22;

    bool startControlEnabed = false;
    bool startControlOpened = false;
    bool durationControlOpened = false;
    unsigned controlType = Min30;
    // Indexes of the hour (0...23), minute (0...59) and second (0...59) drop-downs.
    std::array<int, 3> customIndexes{0, 0, 0};
    // The time entry's seconds of the day (as its three fields read).
    std::int64_t startSeconds = 0;

    // Loads the custom drop-downs only; the selected choice stays.
    void setDuration(std::int64_t seconds);
    // -1 unless the start section is offered and switched on.
    std::int64_t startTI() const;
    // -1 when the length switch is off; 1800, 3600, or the custom sum; -1 for an unknown choice.
    std::int64_t duration() const;

    bool startSectionShown() const { return startControlEnabed; }
    bool startLowerShown() const { return startControlEnabed && startControlOpened; }
    bool durationLowerShown() const { return durationControlOpened; }
    bool customRowShown() const { return durationControlOpened && controlType == Custom; }

    int startHeight(const Heights &h) const;
    int durationHeight(const Heights &h) const;
    // Length + start + bottom + the title bar.
    int windowHeight(const Heights &h) const;
};

// The three two-digit fields of the start-time entry.
namespace TimerInput {
enum Field { Hour = 0, Minute = 1, Second = 2 };
// Typing: cut to two characters, then minutes/seconds above 59 become "59", hours of 24 or more "23".
QString clampTyped(Field field, const QString &text);
// One step up (hours to 23, minutes and seconds to 59) or down (to 0), written with "%02d".
QString step(Field field, const QString &text, bool up);
// hours / minutes / seconds of a value, each "%02d"; -1 and the largest value count as 0.
std::array<QString, 3> fieldsForSeconds(std::int64_t seconds);
// hours * 3600 + minutes * 60 + seconds; a field that does not read as a number counts as 0.
std::int64_t secondsOfFields(const QString &hour, const QString &minute, const QString &second);
} // namespace TimerInput

} // namespace zv
