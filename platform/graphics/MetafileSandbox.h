#pragma once

#include <string>

// Confines the calling process for good to what decoding a metafile needs:
// its standard descriptors, memory within MetafileDecoderMemoryBytes,
// MetafileDecoderCpuSeconds of processor time, no core files, no file
// written, no new privileges, and a system call filter that kills the
// process for anything else (files may only be opened for reading, as the
// converters read their font tables, and where the kernel has Landlock only
// beneath /usr and the font folders). Returns why it could not, or nothing.
std::string EnterMetafileSandbox();
