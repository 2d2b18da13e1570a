/*
 * Gives the engine base class its default answers and the capability interfaces their identifiers.
 * An engine compares a requested identifier with these in its QueryInterface, and Supports casts
 * the untyped pointer it gets back. The defaults do no work, so an engine overrides what it really
 * offers.
 */
#include "AIEngine.h"

#include <cstring>

namespace kalvor {

bool TGUID::operator==(const TGUID& AOther) const {
  return D1 == AOther.D1 && D2 == AOther.D2 && D3 == AOther.D3 &&
         std::memcmp(D4, AOther.D4, sizeof(D4)) == 0;
}

// The four values must stay distinct: Supports trusts the match when it casts, so a shared
// identifier could yield a pointer of the wrong type.
const TGUID IAIEngineTextImage::IID = {
    0xF0CA42AB, 0x890E, 0x4DDC, {0xAB, 0x75, 0xF4, 0xF8, 0x2A, 0x13, 0xE6, 0x63}};
const TGUID IAIEngineText::IID = {
    0xA0B2D6E8, 0xFBFE, 0x4F34, {0x8F, 0x52, 0xC5, 0x68, 0xD8, 0x59, 0xB2, 0x60}};
const TGUID IAIEngineTranslate::IID = {
    0x85DE15EB, 0x0212, 0x4475, {0xBD, 0xAA, 0xA5, 0x8C, 0x8C, 0x36, 0x86, 0xE2}};
const TGUID IAIModelSelection::IID = {
    0x056122F8, 0xE7BC, 0x4DD8, {0xA2, 0x97, 0x32, 0x79, 0x7C, 0xFA, 0x96, 0x29}};

// Both output strings are left untouched.
bool TAIEngine::IsNeededAppInstalled(int32_t, std::u16string&, std::u16string&) {
  return true;
}

std::u16string TAIEngine::GetOptsUI(int32_t) {
  return {};
}

bool TAIEngine::SetOptsValues(const std::u16string&) {
  return true;
}

// The callback is dropped, and false tells the caller so.
bool TAIEngine::SetProgressCallback(TExternalProgressCallback, int32_t) {
  return false;
}

std::u16string TAIEngine::EngineDescription(int32_t) {
  return {};
}

std::u16string TAIEngine::EngineConfigDescription(int32_t) {
  return {};
}

void TAIEngine::SetConnectionSettings(const std::u16string& AProxyAddr, int32_t AProxyPort,
                                      const std::u16string& AProxyUsr,
                                      const std::u16string& AProxyPass,
                                      const std::u16string& AUserAgent) {
  fProxyAddr = AProxyAddr;
  fProxyPort = AProxyPort;
  fProxyUsr = AProxyUsr;
  fProxyPass = AProxyPass;
  fUserAgent = AUserAgent;
}

} // namespace kalvor
