/*
 * Moves the hub one step per tick while the silk effect runs. SteerHub makes sure there is a
 * target, turns and accelerates the velocity toward it, adds the velocity to the position and then
 * calls ConfineHub. The state lives in the record: hasTarget says whether targetX and targetY are
 * current, and clearing it, as SetEffect does, makes the next step pick again. The constants give
 * lengths for scale 1; targets are laid out with the chosen monitor's scale, while steering uses
 * app.scale.
 */
#include "scene/wander.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/layout.h"
#include "geometry/placement.h"

namespace {

constexpr float kOtherMonitorChance = 0.7f;
constexpr float kTargetMargin = 40.0f;
constexpr float kWishedDistance = 220.0f;
constexpr int kTargetCandidates = 8;
constexpr float kSlowestCruise = 85.0f;
constexpr float kCruiseSpread = 105.0f;
constexpr float kArrivalRadius = 24.0f;
constexpr float kTargetTimeout = 9.0f;
constexpr float kSkipDistance = 1.0f;
constexpr float kWobbleAmplitude = 0.18f;
constexpr float kWobbleRate = 0.75f;
constexpr float kWobbleFullAt = 140.0f;
constexpr float kTurnSlowdown = 0.3f;
constexpr float kNearSpeed = 0.55f;
constexpr float kNearSpeedRange = 0.45f;
constexpr float kFullSpeedAt = 150.0f;
constexpr float kBaseTurnRate = 2.6f;
constexpr float kCloseTurnRate = 220.0f;
constexpr float kCloseTurnFloor = 50.0f;
constexpr float kSpeedResponse = 1.8f;
constexpr float kMinSpeed = 26.0f;
constexpr float kNearlyStopped = 0.01f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Right and bottom edges are exclusive, so a hub on the border of two adjoining monitors belongs
// to one of them. A hub on none gives -1, which no drawn index equals.
int OwnMonitor(const SpiderApp& app)
{
    for (size_t i = 0; i < app.monitors.size(); ++i) {
        const MonitorRect& m = app.monitors[i];
        if (static_cast<float>(m.left) <= app.hubX && app.hubX < static_cast<float>(m.right) &&
            static_cast<float>(m.top) <= app.hubY && app.hubY < static_cast<float>(m.bottom)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Mostly another monitor than the hub's own; one draw is made in any case.
int ChooseMonitor(const SpiderApp& app, int count)
{
    const int r = std::rand();
    if (count == 1) {
        return 0;
    }
    // Below 0.7 the draw repeats until it misses the hub's own monitor, which can end because
    // count is at least 2 here. Otherwise the first draw r decides, and it may name the own
    // monitor too.
    if (UniformDraw() < kOtherMonitorChance) {
        const int own = OwnMonitor(app);
        int index = 0;
        do {
            index = std::rand() % count;
        } while (index == own);
        return index;
    }
    return r % count;
}

float MonitorScale(const MonitorRect& m)
{
    if (!g_getDpiForMonitor) {
        return 1.0f;
    }
    const float cx = static_cast<float>(m.left + m.right) * 0.5f;
    const float cy = static_cast<float>(m.top + m.bottom) * 0.5f;
    return ScaleForDpi(DpiAt(cx, cy));
}

// The span kept clear of the edges; too narrow a monitor is used whole.
void TargetSpan(int32_t low, int32_t high, float margin, float& from, float& to)
{
    from = static_cast<float>(low) + margin;
    to = static_cast<float>(high) - margin;
    if (!(from < to)) {
        from = static_cast<float>(low);
        to = static_cast<float>(high);
    }
}

// Brings an angle difference into -pi to pi so the hub turns the short way round: desired 3.0 and
// current -3.0 differ by 6.0, which becomes about -0.28.
float WrapAngle(float e)
{
    if (e > kPi) {
        while (e > kPi) {
            e -= kTwoPi;
        }
    } else if (e < -kPi) {
        while (e < -kPi) {
            e += kTwoPi;
        }
    }
    return e;
}

float DistanceToTarget(const SpiderApp& app, float& dx, float& dy)
{
    dx = app.targetX - app.hubX;
    dy = app.targetY - app.hubY;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void PickWanderTarget(SpiderApp& app)
{
    if (app.monitors.empty()) {
        RefreshMonitors(app);
    }
    const int count = static_cast<int>(app.monitors.size());
    if (count <= 0) {
        return;
    }
    const MonitorRect m = app.monitors[static_cast<size_t>(ChooseMonitor(app, count))];
    const float s = MonitorScale(m);
    float x0, x1, y0, y1;
    TargetSpan(m.left, m.right, kTargetMargin * s, x0, x1);
    TargetSpan(m.top, m.bottom, kTargetMargin * s, y0, y1);
    const float wished = kWishedDistance * s;
    for (int candidate = 0; candidate < kTargetCandidates; ++candidate) {
        app.targetX = x0 + (x1 - x0) * UniformDraw();
        app.targetY = y0 + (y1 - y0) * UniformDraw();
        const float dx = app.targetX - app.hubX;
        const float dy = app.targetY - app.hubY;
        // The first candidate farther off than the wished distance is taken. If all eight are too
        // near, the last one stands.
        if (dx * dx + dy * dy > wished * wished) {
            break;
        }
    }
    app.wanderSpeed = (kSlowestCruise + kCruiseSpread * UniformDraw()) * s;
    app.targetAge = 0.0f;
    app.hasTarget = true;
    app.wanderPhase = UniformDraw() * kTwoPi;
}

void SteerHub(SpiderApp& app, float dt)
{
    // The velocity is dropped during a drag so that the hub starts from rest when let go.
    if (app.dragging) {
        app.velocityX = 0.0f;
        app.velocityY = 0.0f;
        return;
    }
    if (!app.hasTarget) {
        PickWanderTarget(app);
    }
    float dx, dy;
    float dist = DistanceToTarget(app, dx, dy);
    app.targetAge += dt;
    // Arrival ends a target, and so do nine seconds of trying, which frees a hub that cannot get
    // there.
    if (dist < kArrivalRadius * app.scale || app.targetAge > kTargetTimeout) {
        app.hasTarget = false;
        PickWanderTarget(app);
        dist = DistanceToTarget(app, dx, dy);
        if (dist < kSkipDistance) {
            return;
        }
    }
    const float units = dist / app.scale;

    // Head for the target with a wobble that fades out close to it.
    const float wobble = std::sin(kWobbleRate * app.animTime + app.wanderPhase);
    const float desired = std::atan2(dy, dx) + kWobbleAmplitude * wobble * std::min(units / kWobbleFullAt, 1.0f);
    const float v = std::sqrt(app.velocityX * app.velocityX + app.velocityY * app.velocityY);
    // A nearly still hub has no useful direction, so it starts out facing the goal, with no turn
    // to make.
    const float current = v > kNearlyStopped ? std::atan2(app.velocityY, app.velocityX) : desired;
    const float error = WrapAngle(desired - current);

    // Slower in turns and near the goal, turning harder the closer it is.
    const float cruise = app.wanderSpeed * (1.0f - kTurnSlowdown * std::min(std::fabs(error), 1.0f)) *
                         (kNearSpeed + kNearSpeedRange * std::min(units / kFullSpeedAt, 1.0f));
    // The turn rate is 2.6 + 220 / max(50, units): 3.6 at 220 units and 7 from 50 units inward. At
    // 3.6 a 50 ms step removes about 16 percent of the error, and the exponential keeps a long
    // step from overshooting.
    const float heading =
        current + error * (1.0f - std::exp(-dt * (kBaseTurnRate + kCloseTurnRate / std::max(kCloseTurnFloor, units))));
    const float speed = v + (std::max(kMinSpeed * app.scale, cruise) - v) * (1.0f - std::exp(-kSpeedResponse * dt));

    app.velocityX = std::cos(heading) * speed;
    app.velocityY = std::sin(heading) * speed;
    app.hubX += app.velocityX * dt;
    app.hubY += app.velocityY * dt;
    ConfineHub(app);
}
