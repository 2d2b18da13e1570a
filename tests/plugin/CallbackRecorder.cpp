#include "CallbackRecorder.h"

namespace kalvor::test {

std::vector<TCallbackCall>& RecordedCalls() {
  static std::vector<TCallbackCall> calls;
  return calls;
}

} // namespace kalvor::test

extern "C" void KalvorRecordCall(int32_t APos, int32_t AMax, const char16_t* ATitle) {
  kalvor::test::RecordedCalls().push_back({APos, AMax, ATitle ? ATitle : u"(null)"});
}

#if defined(__i386__)
// Takes APos, AMax and ATitle from EAX, EDX and ECX, hands them to KalvorRecordCall (cdecl) and
// returns -1 in EAX with a plain ret: nothing was passed on the stack, so nothing is removed.
extern "C" TKalvorBool KALVOR_REGISTER_CALL KalvorRegisterCallee(int32_t APos, int32_t AMax,
                                                                 const char16_t* ATitle);
asm(R"(
  .text
  .globl _KalvorRegisterCallee
_KalvorRegisterCallee:
  pushl %ecx
  pushl %edx
  pushl %eax
  call _KalvorRecordCall
  addl $12, %esp
  movl $-1, %eax
  ret
)");
#else
extern "C" TKalvorBool KalvorRegisterCallee(int32_t APos, int32_t AMax, const char16_t* ATitle) {
  KalvorRecordCall(APos, AMax, ATitle);
  return -1;
}
#endif

namespace kalvor::test {

TKalvorProgressCallback RecordingCallback() {
  return &KalvorRegisterCallee;
}

} // namespace kalvor::test
