#ifndef VESK_BENCHMARK_ALLOCATIONS_H
#define VESK_BENCHMARK_ALLOCATIONS_H

// Benchmarks that link VeskBenchmarkAllocations count every heap allocation of the process: the library
// replaces the global allocation functions with counting ones.

namespace VeskBench {

/// Allocations made through the global operator new so far.
long allocationCount();

} // namespace VeskBench

#endif
