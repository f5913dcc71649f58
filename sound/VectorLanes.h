#pragma once

// Small fixed vectors for code that runs several independent lanes (unison copies, the two
// channels, filter stages) through the same arithmetic. GCC / Clang vector extensions: on the
// x86-64 baseline each is one SSE2 register; on other targets the compiler splits them into
// whatever the target has, so the code stays portable. Arithmetic is lane by lane in the order
// written, which keeps results identical to the scalar form.
namespace VectorLanes
{
typedef double DoublePair __attribute__ ((vector_size (16)));
typedef float FloatQuad __attribute__ ((vector_size (16)));
} // namespace VectorLanes
