#pragma once
// Kinds of recording and the requests the status item and the hot keys send about them.
//
// One RecordKind value names one recording (the kind argument of a status request, the type of
// updateRecordTime); an OR of them is a set of running recordings (the main controller's recodeType, the
// status item's recordtype). Several kinds may run at once; one kind never runs twice.
namespace zv {

enum RecordKind : int {
    kRecordKindScreen = 1,
    kRecordKindCamera = 2,
    kRecordKindIOSDevice = 4, // on a cable or mirrored over the network
    kRecordKindSoundOnly = 8,
};

// The action of a status request: (kind, action, device).
enum StatusAction : int {
    kStatusActionStart = 0,
    kStatusActionPause = 1, // pause or resume
    kStatusActionStop = 2,
};

} // namespace zv
