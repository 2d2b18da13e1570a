// The library's binary interface as a host sees it: calling conventions and the types of the 37
// exported functions. Shared by the library and by the programs that load it.
#pragma once

#include <cstdint>

#if defined(__i386__) || defined(_M_IX86)
// On 32-bit x86 a stdcall function pops its own arguments, so library and host must agree on both
// the convention and the parameter list. GenerateText, for example, takes three 4-byte pointers
// and removes 12 bytes on return; a caller that believes in another convention or count is left
// with a shifted stack pointer. On other targets both macros expand to nothing and the platform's
// default convention applies.
#define KALVOR_STDCALL __attribute__((stdcall))
// The host's progress function takes its arguments in EAX, EDX and ECX, nothing on the stack.
#define KALVOR_REGISTER_CALL __attribute__((regparm(3)))
#else
#define KALVOR_STDCALL
#define KALVOR_REGISTER_CALL
#endif

using TKalvorBool = int32_t; // -1 true, 0 false
// All 32 bits are set, so this is the bitwise complement of false. A C++ true converts to 1, which
// does not equal this constant; a bool therefore has to be mapped, as in condition ? kKalvorTrue :
// kKalvorFalse, and not just converted.
inline constexpr TKalvorBool kKalvorTrue = -1;
// Zero is the one value that C++ conditions take as false, so a comparison with this constant
// treats -1 and 1 alike, while a comparison with kKalvorTrue does not.
inline constexpr TKalvorBool kKalvorFalse = 0;

using TKalvorString = const char16_t*;
using TKalvorOutString = const char16_t**;

// The convention is part of the pointer type, so a function compiled without it cannot stand in on
// 32-bit x86: it would look for its arguments on the stack. Two 32-bit integers and one 32-bit
// pointer use up exactly the three registers. A fourth parameter, or a 64-bit position, would no
// longer fit and would change how the arguments travel.
typedef TKalvorBool(KALVOR_REGISTER_CALL* TKalvorProgressCallback)(int32_t APos, int32_t AMax,
                                                                   const char16_t* ATitle);

// X(name, result type, parameter list)
#define KALVOR_EXPORTS(X)                                                                          \
  X(Init, TKalvorBool, ())                                                                         \
  X(GetEngineType, int32_t, ())                                                                    \
  X(GetIsConfigured, TKalvorBool, ())                                                              \
  X(GetIsConfigurable, TKalvorBool, ())                                                            \
  X(GetHasExtAuth, TKalvorBool, ())                                                                \
  X(GetIsLocal, TKalvorBool, ())                                                                   \
  X(ConfigurePython, TKalvorBool, ())                                                              \
  X(Configure, TKalvorBool, ())                                                                    \
  X(CancelConfigurationTask, TKalvorBool, ())                                                      \
  X(CancelExecTask, TKalvorBool, ())                                                               \
  X(GetIsNeededAppInstalled, TKalvorBool,                                                          \
    (int32_t ALang, TKalvorOutString InstURI, TKalvorOutString MsgText))                           \
  X(GetNeedsAPIKey, TKalvorBool, ())                                                               \
  X(CheckConnection, TKalvorBool, ())                                                              \
  X(GetSupportsCustomInstructions, TKalvorBool, ())                                                \
  X(GetSupportsIgnoredWords, TKalvorBool, ())                                                      \
  X(GetSupportsGlossaries, TKalvorBool, ())                                                        \
  X(GetSupportsTranslationModelSelection, TKalvorBool, ())                                         \
  X(GetEngineProviderHelpURL, TKalvorString, ())                                                   \
  X(GetEngineProviderWebURL, TKalvorString, ())                                                    \
  X(GetEngineProviderName, TKalvorString, ())                                                      \
  X(GetOptsUI, TKalvorString, (int32_t ALang))                                                     \
  X(SetOptsValues, TKalvorBool, (TKalvorString Value))                                             \
  X(GetEngineDescription, TKalvorString, (int32_t ALang))                                          \
  X(GetLastEngineError, TKalvorString, ())                                                         \
  X(GetSupportedLanguageIDs, TKalvorString, ())                                                    \
  X(GetSupportedLanguageNames, TKalvorString, ())                                                  \
  X(GetSupportedModelIDs, TKalvorString, ())                                                       \
  X(GetSupportedModelNames, TKalvorString, ())                                                     \
  X(GetSupportedSettings, TKalvorString, (TKalvorString AModel))                                   \
  X(GenerateText, TKalvorBool, (TKalvorString S, TKalvorString Params, TKalvorOutString OutStr))   \
  X(StartComplexAction, TKalvorBool, (TKalvorString Params))                                       \
  X(AddInput, TKalvorBool, (TKalvorString S, TKalvorString Params))                                \
  X(AddSystemInput, TKalvorBool, (TKalvorString S, TKalvorString Params))                          \
  X(ExecComplexAction, TKalvorBool, (TKalvorOutString OutStr))                                     \
  X(TranslateText, TKalvorBool,                                                                    \
    (TKalvorString S, TKalvorString FromLang, TKalvorString ToLang, TKalvorString Params,          \
     TKalvorOutString OutStr))                                                                     \
  X(UpdateGlosaary, TKalvorBool,                                                                   \
    (TKalvorString AGlossaryName, TKalvorString AFromLang, TKalvorString AToLang,                  \
     TKalvorString ADict))                                                                         \
  X(SetProgressCallback, TKalvorBool, (TKalvorProgressCallback ACallback, int32_t ALang))

// Function pointer types, e.g. TKalvorFn_GenerateText.
#define KALVOR_DECLARE_FN_TYPE(Name, Result, Params)                                               \
  typedef Result(KALVOR_STDCALL* TKalvorFn_##Name) Params;
// Each entry becomes one typedef; Init gives typedef TKalvorBool(KALVOR_STDCALL*
// TKalvorFn_Init)(). The parameter list carries its own parentheses, so its commas do not split it
// into further macro arguments. Names are pasted exactly as spelled, as in
// TKalvorFn_UpdateGlosaary, so a changed spelling renames the type for everyone who uses it.
// KALVOR_EXPORTS itself stays defined, and an including file can expand the same list with a macro
// of its own.
KALVOR_EXPORTS(KALVOR_DECLARE_FN_TYPE)
#undef KALVOR_DECLARE_FN_TYPE
