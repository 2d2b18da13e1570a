// The figures of a series of runs of one measurement: the first run (cold caches, fresh pages,
// an index still to be built) beside the fastest and the median of all runs.
#pragma once

#include <algorithm>
#include <vector>

namespace kalvor::bench {

struct TRunFigures {
  double First = 0;
  double Min = 0;
  double Median = 0;
  size_t Runs = 0;
};

inline TRunFigures FiguresOf(std::vector<double> ARuns) {
  TRunFigures figures;
  if (ARuns.empty())
    return figures;
  figures.First = ARuns.front();
  figures.Runs = ARuns.size();
  std::sort(ARuns.begin(), ARuns.end());
  figures.Min = ARuns.front();
  figures.Median = ARuns[ARuns.size() / 2];
  return figures;
}

} // namespace kalvor::bench
