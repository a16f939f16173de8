#pragma once

#include <cstddef>
#include <cstdint>

// Loads the bytes as a metafile and paints it, as opening and showing one
// does. Rejected files are the expected outcome for most inputs.
void LoadAndPaintMetafile(const std::uint8_t* data, std::size_t size);

// Whether the bytes start with an enhanced metafile's header record.
bool StartsAsEnhancedMetafile(const std::uint8_t* data, std::size_t size);
