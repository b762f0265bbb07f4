#pragma once
// The binary interface between a host and a VST 2 effect plug-in, as the
// host uses it: the effect record a plug-in hands out, the functions it
// carries, the requests the host sends through the dispatcher and the ones a
// plug-in sends back through the host callback.
//
// A plug-in is a shared library exporting "VSTPluginMain" (older ones "main").
// The host calls it once with its callback; it answers a record that stays
// owned by the plug-in until the host sends the close request.
//
// Layout: the record was laid out for 32-bit processes (every field 4 bytes).
// On x86-64 the pointer-sized fields (functions, the two host words and the
// two plug-in words) are 8 bytes with natural alignment; everything else
// keeps its 4 bytes. The offsets below are checked at compile time.
#include <cstddef>
#include <cstdint>

namespace vst2 {

struct EffectRecord;

// Host callback: (effect, opcode, index, value, pointer, float) -> pointer-sized.
using HostCallback = std::intptr_t (*)(EffectRecord* effect, std::int32_t opcode, std::int32_t index,
                                       std::intptr_t value, void* ptr, float opt);
// The plug-in's request handler, same shape as the host callback.
using DispatcherProc = std::intptr_t (*)(EffectRecord* effect, std::int32_t opcode, std::int32_t index,
                                         std::intptr_t value, void* ptr, float opt);
// Runs `frames` frames from inputs[] into outputs[] (one buffer per pin).
using ProcessProc = void (*)(EffectRecord* effect, float** inputs, float** outputs, std::int32_t frames);
using SetParameterProc = void (*)(EffectRecord* effect, std::int32_t index, float value);
using GetParameterProc = float (*)(EffectRecord* effect, std::int32_t index);
// The exported entry point.
using EntryProc = EffectRecord* (*)(HostCallback host);

inline constexpr const char* kEntryName = "VSTPluginMain";
inline constexpr const char* kLegacyEntryName = "main";

// "VstP" read as a big-endian number.
inline constexpr std::int32_t kEffectMagic = 0x56737450;

// Bits of EffectRecord::flags.
inline constexpr std::int32_t kFlagHasEditor = 0x1;
inline constexpr std::int32_t kFlagCanReplace = 0x10;
inline constexpr std::int32_t kFlagProgramChunks = 0x20;

struct EffectRecord {
    std::int32_t magic;
    DispatcherProc dispatcher;
    // Adds its output to what the output buffers hold.
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t programCount;
    std::int32_t parameterCount;
    std::int32_t inputCount;
    std::int32_t outputCount;
    std::int32_t flags;
    // Two words the host may use; plug-ins leave them alone.
    std::intptr_t hostReserved[2];
    // Frames of delay the plug-in adds to its output.
    std::int32_t initialDelayFrames;
    std::int32_t reservedWords[2];
    float reservedRatio;
    // Two words for the plug-in's own use (its object, say).
    void* pluginObject;
    void* pluginUser;
    std::int32_t uniqueId;
    std::int32_t version;
    // Writes its output over the output buffers (flag kFlagCanReplace).
    ProcessProc processReplacing;
    // Later additions the host does not use; part of the record's size.
    void* reservedProc;
    char reservedTail[56];
};

// x86-64 offsets, derived field by field from the 32-bit ones.
static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
static_assert(offsetof(EffectRecord, magic) == 0);
static_assert(offsetof(EffectRecord, dispatcher) == 8);
static_assert(offsetof(EffectRecord, process) == 16);
static_assert(offsetof(EffectRecord, setParameter) == 24);
static_assert(offsetof(EffectRecord, getParameter) == 32);
static_assert(offsetof(EffectRecord, programCount) == 40);
static_assert(offsetof(EffectRecord, parameterCount) == 44);
static_assert(offsetof(EffectRecord, inputCount) == 48);
static_assert(offsetof(EffectRecord, outputCount) == 52);
static_assert(offsetof(EffectRecord, flags) == 56);
static_assert(offsetof(EffectRecord, hostReserved) == 64);
static_assert(offsetof(EffectRecord, initialDelayFrames) == 80);
static_assert(offsetof(EffectRecord, reservedRatio) == 92);
static_assert(offsetof(EffectRecord, pluginObject) == 96);
static_assert(offsetof(EffectRecord, pluginUser) == 104);
static_assert(offsetof(EffectRecord, uniqueId) == 112);
static_assert(offsetof(EffectRecord, version) == 116);
static_assert(offsetof(EffectRecord, processReplacing) == 120);
static_assert(sizeof(EffectRecord) == 192);

// Requests the host sends through the dispatcher. Index, value and float are
// 0 unless named.
namespace op {
inline constexpr std::int32_t Open = 0;
inline constexpr std::int32_t Close = 1;
inline constexpr std::int32_t SetProgram = 2;           // value = program
inline constexpr std::int32_t GetProgram = 3;           // returns the program
inline constexpr std::int32_t SetProgramName = 4;       // ptr = text
inline constexpr std::int32_t GetProgramName = 5;       // ptr = buffer
inline constexpr std::int32_t GetParameterLabel = 6;    // index, ptr = buffer (unit)
inline constexpr std::int32_t GetParameterDisplay = 7;  // index, ptr = buffer (value text)
inline constexpr std::int32_t GetParameterName = 8;     // index, ptr = buffer
inline constexpr std::int32_t SetSampleRate = 10;       // opt = rate
inline constexpr std::int32_t SetBlockSize = 11;        // value = frames
inline constexpr std::int32_t Suspend = 12;             // value 0 suspends, 1 resumes
inline constexpr std::int32_t EditorGetRect = 13;       // ptr = EditorRect** receiving the rectangle
inline constexpr std::int32_t EditorOpen = 14;          // ptr = parent window
inline constexpr std::int32_t EditorClose = 15;
inline constexpr std::int32_t EditorIdle = 19;
inline constexpr std::int32_t GetChunk = 23;            // index 0 bank, 1 program; ptr = void** ; returns bytes
inline constexpr std::int32_t SetChunk = 24;            // index 0 bank, 1 program; value = bytes; ptr = data
inline constexpr std::int32_t GetProgramNameIndexed = 29; // index = program, ptr = buffer; nonzero when supported
} // namespace op

// Requests a plug-in sends through the host callback.
namespace hostop {
inline constexpr std::int32_t Version = 1;         // answers the host's interface version
inline constexpr std::int32_t PinConnected = 4;    // index = pin, value 0 input / 1 output; 0 means connected
inline constexpr std::int32_t GetSampleRate = 16;
inline constexpr std::int32_t GetBlockSize = 17;
inline constexpr std::int32_t GetVendorString = 32; // ptr = buffer
inline constexpr std::int32_t GetProductString = 33; // ptr = buffer
inline constexpr std::int32_t GetVendorVersion = 34;
inline constexpr std::int32_t GetDirectory = 41;   // answers a pointer to a text
} // namespace hostop

// The rectangle of a plug-in's editor, in pixels.
struct EditorRect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};
static_assert(sizeof(EditorRect) == 8);

// Text limits the interface promises. Hosts hand bigger buffers (kTextBuffer)
// because plug-ins are known to write past them.
inline constexpr std::size_t kProgramNameChars = 24;
inline constexpr std::size_t kTextBuffer = 256;

} // namespace vst2
