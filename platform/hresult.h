#pragma once

#include <cstdint>

// Result codes of the wave file: negative means failure, as the callers test it.
using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
// Done, but not all of it: what was not is in the caller's account of it.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

constexpr bool Failed(HRESULT hr) { return hr < 0; }
