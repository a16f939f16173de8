#pragma once

// What the metafile decoder process and the program that runs it agree on.
// No Qt: the decoder loads as little as it can.

// The first line of every answer; anything else on standard output is not
// the decoder's.
inline constexpr char MetafileDecoderGreeting[] = "skeletonize-metafile-svg 1\n";

namespace MetafileDecoderExit {
enum : int { Decoded = 0, Failed = 1, Usage = 2, OutOfMemory = 3, NoSandbox = 4 };
}

// No ordinary metafile comes near these; a hostile one is stopped by them.
inline constexpr unsigned long long MetafileDecoderMemoryBytes = 1ULL << 30;
inline constexpr unsigned MetafileDecoderCpuSeconds = 20;
inline constexpr unsigned MetafileDecoderWallSeconds = 40;
inline constexpr unsigned long long MetafileDecoderMaxAnswerBytes = 512ULL << 20;
