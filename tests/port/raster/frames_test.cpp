// Whole frames of the real program drawn by our rasteriser and by Cairo
// must look the same: every effect at several moments, the silk while it is
// dragged, at 96, 144 and 192 DPI. Shape-level accuracy is checked against
// exact shapes elsewhere; this catches what only a real frame does (layers,
// gradients along strands, hundreds of overlapping glows).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame_preview.h"
#include "geometry/layout.h"
#include "options.h"
#include "scene/anchor_field.h"
#include "support/fixture.h"

namespace {

// Largest difference of one channel between the two painters' frames, in
// 0..255 steps, over every frame below. It is mostly Cairo's: against the
// exact shapes its disc edges are off by up to 31.
constexpr int kLargestDifference = 24;  // measured 21, Nebula at 192 DPI
// The mean over drawn pixels must stay below one step.
constexpr double kMeanDifferenceLimit = 1.0;

constexpr LONG kScreenWidth = 1920;
constexpr LONG kScreenHeight = 1080;
constexpr unsigned kSeed = 7;  // the anchor field the silk hangs from

struct Moment {
    const char* name;
    float time;
    float lock;
    float fade;  // below 1 the cursor effects draw through a layer
    float drag;  // the silk's tension while the hub is dragged
};

constexpr Moment kMoments[] = {
    {"fading in", 0.35f, 0.0f, 0.45f, 0.0f},
    {"locked on", 2.4f, 1.0f, 1.0f, 0.0f},
    {"later", 7.85f, 0.6f, 1.0f, 0.0f},
};
constexpr Moment kDrag = {"dragged", 1.3f, 0.0f, 1.0f, 0.85f};

constexpr UINT kDpis[] = {96, 144, 192};

struct Difference {
    double mean = 0.0;  // per channel, over pixels either frame drew
    int largest = 0;
    long drawn = 0;
};

int ChannelDifference(uint32_t a, uint32_t b, int shift)
{
    return std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu));
}

Difference Compare(const std::vector<uint32_t>& own, const std::vector<uint32_t>& cairo)
{
    Difference d;
    long sum = 0;
    for (size_t i = 0; i < own.size(); ++i) {
        if ((own[i] >> 24) == 0 && (cairo[i] >> 24) == 0) {
            continue;
        }
        ++d.drawn;
        for (int shift : {0, 8, 16, 24}) {
            const int difference = ChannelDifference(own[i], cairo[i], shift);
            sum += difference;
            d.largest = std::max(d.largest, difference);
        }
    }
    d.mean = d.drawn > 0 ? static_cast<double>(sum) / (4.0 * static_cast<double>(d.drawn)) : 0.0;
    return d;
}

class RasterFrames : public DesktopTest {
protected:
    // A record laid out around the centre of one monitor at `dpi`, as
    // zuvo-preview's sheet sets one up: the hub with its anchors and
    // neighbours, the pointer resting on it.
    void SetUpRecord(SpiderApp& app, Effect effect, UINT dpi, const Moment& moment)
    {
        port::Reset();
        SetMonitors({{{0, 0, kScreenWidth, kScreenHeight}, dpi}});
        UseShcore();
        port::SetPointer(kScreenWidth / 2, kScreenHeight / 2);
        std::srand(kSeed);
        app.effect = effect;
        RebuildLayout(app);
        app.focusX = app.hubX;
        app.focusY = app.hubY;
        UpdateNeighbours(app);
        app.animTime = moment.time;
        app.lockProgress = moment.lock;
        app.effectFade = moment.fade;
        app.dragTension = moment.drag;
        app.dragging = moment.drag > 0.0f;
        app.cursorSeen = true;
    }

    // The frame drawn by each painter from the same record.
    Difference DrawBoth(Effect effect, UINT dpi, const Moment& moment)
    {
        SpiderApp app;
        SetUpRecord(app, effect, dpi, moment);
        port::SetPainter(port::PainterKind::Own);
        const std::vector<uint32_t> own = preview::DrawFrame(app, nullptr);
        port::SetPainter(port::PainterKind::Cairo);
        const std::vector<uint32_t> cairo = preview::DrawFrame(app, nullptr);
        EXPECT_EQ(own.size(), cairo.size());
        return Compare(own, cairo);
    }

    void Check(Effect effect, UINT dpi, const Moment& moment)
    {
        const std::string name =
            std::string(preview::EffectName(effect)) + " " + moment.name + " at " + std::to_string(dpi) + " DPI";
        SCOPED_TRACE(name);
        const Difference d = DrawBoth(effect, dpi, moment);
        std::printf("  %-36s mean %.3f largest %3d over %ld drawn pixels\n", name.c_str(), d.mean, d.largest, d.drawn);
        EXPECT_GT(d.drawn, 0);
        EXPECT_LT(d.mean, kMeanDifferenceLimit);
        EXPECT_LE(d.largest, kLargestDifference);
    }
};

TEST_F(RasterFrames, EveryEffect_SeveralMomentsAndDpis_OwnMatchesCairo)
{
    for (UINT dpi : kDpis) {
        for (int e = 0; e < kEffectCount; ++e) {
            for (const Moment& moment : kMoments) {
                Check(static_cast<Effect>(e), dpi, moment);
            }
        }
    }
}

TEST_F(RasterFrames, SilkDragged_EveryDpi_OwnMatchesCairo)
{
    for (UINT dpi : kDpis) {
        Check(Silk, dpi, kDrag);
    }
}

}  // namespace
