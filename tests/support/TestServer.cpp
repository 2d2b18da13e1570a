// Test-side client of the scriptable test server: plain libcurl transfers to its /__control/
// endpoints and rapidjson to read the recorded requests. No proxy may ever be used, whatever
// the environment says, and no host but the configured one is contacted.
#include "TestServer.h"

#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace kalvor::test {

namespace {

const char* const EnvName = "KALVOR_TEST_SERVER";

[[noreturn]] void Fail(const std::string& AWhat) {
  throw std::runtime_error("test server: " + AWhat);
}

// libcurl calls this once for each piece of the body, so the text must be appended and not
// assigned. AUser is the string given as CURLOPT_WRITEDATA. The return value has to equal the
// number of bytes handed in; any other count makes libcurl abort the transfer with a write error.
size_t AppendBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
  return ASize * ACount;
}

// The server sends bodies as text whose code points are the bytes (Latin-1), so that every byte
// survives JSON; this undoes that.
std::string BytesOfLatin1(const rapidjson::Value& AText) {
  // The explicit length keeps a zero byte in a body from ending the text early. Byte 0xE9, for
  // example, arrives as U+00E9, which the parsed text holds as the two UTF-8 bytes C3 A9; Decode
  // consumes both and a single byte 0xE9 is appended. A code point such as U+20AC has no byte form
  // and throws.
  rapidjson::MemoryStream Stream(AText.GetString(), AText.GetStringLength());
  std::string Bytes;
  while (Stream.Tell() < AText.GetStringLength()) {
    unsigned CodePoint = 0;
    if (!rapidjson::UTF8<>::Decode(Stream, &CodePoint) || CodePoint > 0xFF)
      Fail("a recorded body is not Latin-1 text");
    Bytes.push_back(static_cast<char>(CodePoint));
  }
  return Bytes;
}

std::string StringMember(const rapidjson::Value& AObject, const char* AName) {
  auto It = AObject.FindMember(AName);
  if (It == AObject.MemberEnd() || !It->value.IsString())
    Fail(std::string("a recorded request lacks the string \"") + AName + "\"");
  return std::string(It->value.GetString(), It->value.GetStringLength());
}

// Checks the shape strictly and throws at the first entry that lacks a string or the headers
// object, so a caller gets either the whole list or an exception. The strings are copied out of
// the JSON values, which lets the result outlive the document it was read from.
std::vector<TRecordedRequest> ParseRequests(const rapidjson::Value& AArray) {
  if (!AArray.IsArray())
    Fail("the recorded requests are not a JSON array");
  std::vector<TRecordedRequest> Result;
  for (const auto& Item : AArray.GetArray()) {
    if (!Item.IsObject())
      Fail("a recorded request is not a JSON object");
    TRecordedRequest Request;
    Request.Method = StringMember(Item, "method");
    Request.Path = StringMember(Item, "path");
    Request.Query = StringMember(Item, "query");
    auto Body = Item.FindMember("body");
    if (Body == Item.MemberEnd() || !Body->value.IsString())
      Fail("a recorded request lacks its body");
    Request.Body = BytesOfLatin1(Body->value);
    auto Headers = Item.FindMember("headers");
    if (Headers == Item.MemberEnd() || !Headers->value.IsObject())
      Fail("a recorded request lacks its headers");
    // A header whose value is not a string is skipped here, whereas a missing method, path, query
    // or body throws.
    for (const auto& Header : Headers->value.GetObject())
      if (Header.value.IsString())
        Request.Headers[Header.name.GetString()] = Header.value.GetString();
    Result.push_back(std::move(Request));
  }
  return Result;
}

// The iterative flag makes rapidjson parse without recursion, so deeply nested text does not use
// up the call stack. The caller owns ADocument and must keep it alive while it reads values from
// it.
void ParseJson(const std::string& AText, rapidjson::Document& ADocument) {
  ADocument.Parse<rapidjson::kParseIterativeFlag>(AText.c_str(), AText.size());
  if (ADocument.HasParseError())
    Fail(std::string("the answer is not JSON: ") +
         rapidjson::GetParseError_En(ADocument.GetParseError()));
}

} // namespace

void PrintTo(const TRecordedRequest& ARequest, std::ostream* AOut) {
  *AOut << ARequest.Method << ' ' << ARequest.Path;
  if (!ARequest.Query.empty())
    *AOut << '?' << ARequest.Query;
  *AOut << " body " << ARequest.Body.size() << " bytes: " << ARequest.Body;
}

TTestServer::TTestServer() {
  // Once per process; libcurl wants this before the first handle, from one thread.
  static const CURLcode GlobalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
  // The static keeps the first result, so after a failed initialisation later constructor calls
  // throw as well and do not try again.
  if (GlobalInit != CURLE_OK)
    Fail(std::string("curl_global_init: ") + curl_easy_strerror(GlobalInit));
  const char* Value = std::getenv(EnvName);
  if (Value == nullptr || *Value == '\0')
    Fail(std::string(EnvName) + " is not set (expected 127.0.0.1:PORT)");
  fHostPort = Value;
}

// Applies the constructor's own condition, set and not empty, without throwing.
bool TTestServer::IsConfigured() {
  const char* Value = std::getenv(EnvName);
  return Value != nullptr && *Value != '\0';
}

std::string TTestServer::BaseURL() const {
  return "http://" + fHostPort + "/api";
}

// One complete HTTP exchange on a fresh handle. It throws only when the exchange itself fails; an
// answer such as 401 or 408 is returned normally, so each caller has to check Status. A null ABody
// sends no body.
TTestServer::TReply TTestServer::Call(const char* AMethod, const std::string& APath,
                                      const std::string* ABody, long ATimeoutMs) const {
  // Owned by a unique_ptr because Fail throws: the handle and the header list below are released
  // on that path too.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Handle(curl_easy_init(), curl_easy_cleanup);
  if (!Handle)
    Fail("curl_easy_init failed");
  // "Expect:" stops libcurl from waiting for a 100 answer before larger bodies.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> Headers(
      curl_slist_append(curl_slist_append(nullptr, "Content-Type: application/json"), "Expect:"),
      curl_slist_free_all);
  const std::string URL = "http://" + fHostPort + APath;
  TReply Reply;
  CURL* H = Handle.get();
  curl_easy_setopt(H, CURLOPT_URL, URL.c_str());
  // An empty proxy string, unlike an unset option, also overrides proxy variables of the
  // environment.
  curl_easy_setopt(H, CURLOPT_PROXY, "");
  curl_easy_setopt(H, CURLOPT_NOPROXY, "*");
  // Keeps libcurl from using signals for its timeouts, which would not work with transfers on
  // several threads.
  curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(H, CURLOPT_TIMEOUT_MS, ATimeoutMs);
  // Replaces just the method word of the request; whether a body goes out depends on the POST
  // options below.
  curl_easy_setopt(H, CURLOPT_CUSTOMREQUEST, AMethod);
  curl_easy_setopt(H, CURLOPT_HTTPHEADER, Headers.get());
  if (ABody != nullptr) {
    // libcurl keeps this pointer and does not copy the data, so the string must stay unchanged
    // until curl_easy_perform returns. The size is passed separately, so a zero byte inside the
    // body does not cut it short.
    curl_easy_setopt(H, CURLOPT_POSTFIELDS, ABody->data());
    curl_easy_setopt(H, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody->size()));
  }
  curl_easy_setopt(H, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(H, CURLOPT_WRITEDATA, &Reply.Body);
  const CURLcode Code = curl_easy_perform(H);
  if (Code != CURLE_OK)
    Fail(std::string(AMethod) + " " + URL + ": " + curl_easy_strerror(Code));
  curl_easy_getinfo(H, CURLINFO_RESPONSE_CODE, &Reply.Status);
  return Reply;
}

// Accepts exactly 200; any other status throws with the answer's text in the message.
void TTestServer::PostExpectingOk(const std::string& APath, const std::string& ABody) const {
  const TReply Reply = Call("POST", APath, &ABody);
  if (Reply.Status != 200)
    Fail("POST " + APath + " answered " + std::to_string(Reply.Status) + ": " + Reply.Body);
}

void TTestServer::Reset(const std::string& AModelsJson) {
  PostExpectingOk("/__control/reset", AModelsJson);
}

void TTestServer::Script(const std::string& AStepsJson) {
  PostExpectingOk("/__control/script", AStepsJson);
}

// An empty key is sent as JSON null and not as an empty string: WantKey("") posts
// {"key":null,"echo_key":false}, WantKey("sk-T1") posts {"key":"sk-T1","echo_key":false}. The
// writer escapes quotes and control characters, so the key may contain them.
void TTestServer::WantKey(const std::string& AKey, bool AEchoKey) {
  rapidjson::StringBuffer Text;
  rapidjson::Writer<rapidjson::StringBuffer> Writer(Text);
  Writer.StartObject();
  Writer.Key("key");
  if (AKey.empty())
    Writer.Null();
  else
    Writer.String(AKey.data(), static_cast<rapidjson::SizeType>(AKey.size()));
  Writer.Key("echo_key");
  Writer.Bool(AEchoKey);
  Writer.EndObject();
  PostExpectingOk("/__control/key", Text.GetString());
}

void TTestServer::ReleaseGate(const std::string& AGate) {
  rapidjson::StringBuffer Text;
  rapidjson::Writer<rapidjson::StringBuffer> Writer(Text);
  Writer.StartObject();
  Writer.Key("gate");
  Writer.String(AGate.data(), static_cast<rapidjson::SizeType>(AGate.size()));
  Writer.EndObject();
  PostExpectingOk("/__control/release", Text.GetString());
}

std::vector<TRecordedRequest> TTestServer::Requests() {
  const TReply Reply = Call("GET", "/__control/requests", nullptr);
  if (Reply.Status != 200)
    Fail("GET /__control/requests answered " + std::to_string(Reply.Status));
  rapidjson::Document Document;
  ParseJson(Reply.Body, Document);
  return ParseRequests(Document);
}

// Compares the path alone, which is recorded without its query. The list is taken by value so that
// the kept requests can be moved; their order stays the same.
std::vector<TRecordedRequest> WithoutContextQuestions(std::vector<TRecordedRequest> ARequests) {
  std::vector<TRecordedRequest> Result;
  for (auto& Request : ARequests)
    if (Request.Path != "/api/ps" && Request.Path != "/api/show")
      Result.push_back(std::move(Request));
  return Result;
}

TModelRuns TTestServer::ModelRuns() {
  const TReply Reply = Call("GET", "/__control/state", nullptr);
  rapidjson::Document Document;
  ParseJson(Reply.Body, Document);
  // The order of the tests matters: operator[] on a missing member is an assertion failure in
  // rapidjson, so HasMember comes before each access and IsObject before them all.
  if (Reply.Status != 200 || !Document.IsObject() || !Document.HasMember("loads") ||
      !Document["loads"].IsInt() || !Document.HasMember("reloads") ||
      !Document["reloads"].IsInt() || !Document.HasMember("running") ||
      !Document["running"].IsObject())
    Fail("GET /__control/state answered " + std::to_string(Reply.Status) + ": " + Reply.Body);
  TModelRuns Runs;
  Runs.Loads = Document["loads"].GetInt();
  Runs.Reloads = Document["reloads"].GetInt();
  // Models whose context is not an integer are left out of the map.
  for (const auto& Member : Document["running"].GetObject())
    if (Member.value.IsInt64())
      Runs.Running[Member.name.GetString()] = Member.value.GetInt64();
  return Runs;
}

std::vector<TRecordedRequest> TTestServer::WaitForRequests(size_t ACount, int ATimeoutMs) {
  const std::string Path = "/__control/wait?count=" + std::to_string(ACount) +
                           "&timeout_ms=" + std::to_string(ATimeoutMs);
  // The transfer may take 30 seconds longer than the wait asked of the server, so the server's own
  // timeout answer arrives before libcurl gives up. A wait of 5000 ms gets a transfer limit of
  // 35000 ms.
  const TReply Reply = Call("GET", Path, nullptr, static_cast<long>(ATimeoutMs) + 30000);
  rapidjson::Document Document;
  ParseJson(Reply.Body, Document);
  // The two outcomes differ in shape: 200 carries the array of requests itself, 408 an object with
  // the array under "requests". The second is no error here, and the shorter list goes back to the
  // caller.
  if (Reply.Status == 200)
    return ParseRequests(Document);
  if (Reply.Status != 408 || !Document.IsObject() || !Document.HasMember("requests"))
    Fail("GET " + Path + " answered " + std::to_string(Reply.Status) + ": " + Reply.Body);
  return ParseRequests(Document["requests"]);
}

} // namespace kalvor::test
