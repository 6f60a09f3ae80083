// The integer types of the layer's handles and positions, shared by its
// public functions and its handle table.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using BOOL = int;
using HSAMPLE = DWORD;
using HCHANNEL = DWORD;
