// The row loops eight lanes at a time: the one file built for AVX2, whose
// code runs only where the processor has it (LoopsOf asks).
#include "raster/band_rows.h"
#include "raster/disc_rows.h"
#include "raster/paint_rows.h"
#include "raster/thin_rows.h"

#if defined(ZUVO_RASTER_AVX2)

namespace port::raster {

const RowLoops& EightLanes()
{
    static constexpr RowLoops kEight = {BandRowsIn<Eight>,      PaintRowSolidIn<Eight>, PaintRowRampIn<Eight>,
                                        PaintRunSolidIn<Eight>, DiscRowIn<Eight>,       RingRowIn<Eight>,
                                        PaintBandIn<Eight>,     ThinRowIn<Eight>};
    return kEight;
}

}  // namespace port::raster

#endif
