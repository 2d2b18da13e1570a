// The two measurements of the benchmark, each against the bench server that the caller runs
// on the port the library's engine talks to. They measure and report; they assert nothing.
#pragma once

#include "PluginLibrary.h"
#include "RunFigures.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kalvor::bench {

class TBenchServer;

struct TRoundTripResult {
  size_t Calls = 0;           // per side
  double LibraryMedianUs = 0; // GenerateText through the exports
  double CurlMedianUs = 0;    // the same request on a reused libcurl handle
  double LibraryP90Us = 0;
  double CurlP90Us = 0;
  double LibraryCpuUs = 0; // CPU time of the calling thread per call, mean
  double CurlCpuUs = 0;
};

// ACalls calls each, in alternating blocks so that drift of the machine hits both sides alike.
bool MeasureRoundTrip(TPluginLibrary& ALibrary, const std::string& AGenerateURL, size_t ACalls,
                      TRoundTripResult& AResult, std::string& AError);

struct TTranslateResult {
  size_t TextBytes = 0;     // UTF-8 size of the text
  size_t TextUnits = 0;     // UTF-16 code units handed to the library
  size_t NonAsciiUnits = 0; // of those, code units from 128 up
  size_t BodyBytes = 0;     // request body as the server received it
  TRunFigures Cpu;          // calling thread
  TRunFigures Wall;
  size_t PeakExtraBytes = 0; // resident peak during the first call above the resident size before
  bool PeakMeasured = false;
  // The reference: a body of the same size sent by a bare reused libcurl handle (calling thread,
  // median of the runs), the floor that sending alone costs on this machine.
  double CurlSendCpuSeconds = 0;
  // The body's length measured over the same text before it is sent (median), beside one plain
  // pass that counts the text's units from 128 up: what any read of the whole text costs.
  double LengthScanSeconds = 0;
  double PlainPassSeconds = 0;
};

bool MeasureTranslate(TPluginLibrary& ALibrary, TBenchServer& AServer, const std::string& AChatURL,
                      size_t ATextBytes, size_t ARuns, TTranslateResult& AResult,
                      std::string& AError);

struct TAnswerSizeResult {
  size_t Bytes = 0;
  size_t Runs = 0;
  double LibraryNsPerByte = 0; // the REST request: CPU of the receiving thread, median
  double CurlNsPerByte = 0;    // a bare reused libcurl handle into a fresh string, median
  double LibraryFaults = 0;    // minor page faults of the receiving thread per call, median
  double CurlFaults = 0;
};

// GET answers of each size in ASizes from the bench server at ABaseURL ("http://host:port").
bool MeasureAnswerSizes(const std::string& ABaseURL, const std::vector<size_t>& ASizes,
                        size_t ARuns, std::vector<TAnswerSizeResult>& AResults,
                        std::string& AError);

struct TListingResult {
  size_t Models = 0;
  size_t AnswerBytes = 0;
  double CatalogueSeconds = 0; // reading and naming, median of the runs
  double ReferenceSeconds = 0; // parsing the same text and copying the names out
};

// A tags answer of AModels distinct names, read and named as the catalogue does.
bool MeasureListing(size_t AModels, size_t ARuns, TListingResult& AResult, std::string& AError);

struct TOptionsPageResult {
  size_t Models = 0;
  size_t PageUnits = 0; // UTF-16 code units of the page
  TRunFigures Seconds;  // GetOptsUI of the whole page
};

struct TGlossaryFilterResult {
  size_t Entries = 0;
  size_t SegmentUnits = 0;
  size_t KeptEntries = 0;
  TRunFigures Filter;        // GlossaryForSegment, seconds
  TRunFigures OneScan;       // lowering the segment and one find over it, seconds
  double PerTermSeconds = 0; // one find per term, from a sample scaled to AEntries
  bool ScanFound = false;    // keeps the references from being optimised away
};

// A glossary of AEntries entries cut to a segment of ASegmentUnits code units, ARuns times.
bool MeasureGlossaryFilter(size_t AEntries, size_t ASegmentUnits, size_t ARuns,
                           TGlossaryFilterResult& AResult, std::string& AError);

// The options page of an engine with AModels installed models, drawn ARuns times.
bool MeasureOptionsPage(size_t AModels, size_t ARuns, TOptionsPageResult& AResult,
                        std::string& AError);

struct TResolutionResult {
  size_t Models = 0;
  TRunFigures Seconds; // one ResolveModel; the first run follows the change of the list
};

// The model of a request that names no installed model, among AModels installed ones.
bool MeasureResolution(size_t AModels, size_t ARuns, TResolutionResult& AResult,
                       std::string& AError);

struct TTranslationChecksResult {
  size_t Units = 0;         // UTF-16 units of the segment
  size_t Items = 0;         // placeholders, and as many numbers
  TRunFigures Checks;       // reading the segment and checking an answer as large, CPU
  TRunFigures Reference;    // one lower-case pass over the segment, CPU
  TRunFigures DoubleChecks; // the same at twice the size and twice the items
  TRunFigures DoubleReference;
};

bool MeasureTranslationChecks(size_t AUnits, size_t AItems, size_t ARuns,
                              TTranslationChecksResult& AResult, std::string& AError);

} // namespace kalvor::bench
