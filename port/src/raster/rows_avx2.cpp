// The band rows eight lanes at a time: the one file built for AVX2, whose
// code runs only where the processor has it (BandRows asks).
#include "raster/band_rows.h"

#if defined(ZUVO_RASTER_AVX2)

namespace port::raster {

void BandRowsEight(const Band& band, const BandSpans& spans, float* cover, size_t stride)
{
    BandRowsIn<Eight>(band, spans, cover, stride);
}

}  // namespace port::raster

#endif
