/*
 * Writes the application record as indented JSON text, one key to a line. StateJson passes the
 * fields one by one to a JsonObject, whose Field overloads turn each value into text and hand it
 * to Raw, which adds the key and separators. Lists are built as text first and go straight to Raw.
 * The order of the calls is the order of the keys in the output.
 */
#include "state_json.h"

#include <cmath>
#include <cstdio>

namespace preview {
namespace {

class JsonObject {
public:
    void Field(const char* key, float value)
    {
        // JSON has no NaN or infinity, so null stands unless the value is finite. Nine significant
        // digits are enough to tell any two 32-bit floats apart: 0.1f is written as 0.100000001.
        // Even with sign and exponent this fits well within the buffer.
        char text[32] = "null";
        if (std::isfinite(value)) {
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        }
        Raw(key, text);
    }
    void Field(const char* key, bool value) { Raw(key, value ? "true" : "false"); }
    void Field(const char* key, int32_t value) { Raw(key, std::to_string(value)); }
    void Field(const char* key, uint32_t value) { Raw(key, std::to_string(value)); }
    void Field(const char* key, uint64_t value) { Raw(key, std::to_string(value)); }

    // The value must already be valid JSON, and the key is not escaped, so it must hold no quotes
    // or backslashes. The first call also writes the opening brace, which is why an empty text_
    // matters.
    void Raw(const char* key, const std::string& value)
    {
        text_ += (text_.empty() ? "{\n" : ",\n");
        text_ += std::string("  \"") + key + "\": " + value;
    }

    // Relies on at least one field having been added, since the opening brace comes with the
    // first. The stored text is left unchanged.
    std::string Close() const { return text_ + "\n}\n"; }

private:
    std::string text_;
};

std::string MonitorList(const std::vector<MonitorRect>& monitors)
{
    std::string list = "[";
    for (const MonitorRect& m : monitors) {
        // A length of 1 means only the opening bracket is there, so the first entry gets no comma.
        // Two screens side by side give [[0,0,1920,1080],[1920,0,3840,1080]], and no monitors give
        // [].
        list += (list.size() > 1 ? "," : "");
        list += "[" + std::to_string(m.left) + "," + std::to_string(m.top) + "," + std::to_string(m.right) + "," +
                std::to_string(m.bottom) + "]";
    }
    return list + "]";
}

std::string IndexList(const std::vector<int32_t>& indices)
{
    std::string list = "[";
    for (int32_t index : indices) {
        list += (list.size() > 1 ? "," : "") + std::to_string(index);
    }
    return list + "]";
}

}  // namespace

std::string StateJson(const SpiderApp& app, uint32_t presentedFrames)
{
    JsonObject json;
    json.Field("timerId", app.timerId);
    json.Field("surfaceWidth", app.surfaceWidth);
    json.Field("surfaceHeight", app.surfaceHeight);
    json.Field("virtualWidth", app.virtualWidth);
    json.Field("virtualHeight", app.virtualHeight);
    json.Field("windowLeft", app.windowLeft);
    json.Field("windowTop", app.windowTop);
    json.Field("focusX", app.focusX);
    json.Field("focusY", app.focusY);
    json.Field("hubX", app.hubX);
    json.Field("hubY", app.hubY);
    json.Field("targetX", app.targetX);
    json.Field("targetY", app.targetY);
    json.Field("wanderSpeed", app.wanderSpeed);
    json.Field("velocityX", app.velocityX);
    json.Field("velocityY", app.velocityY);
    json.Field("wanderPhase", app.wanderPhase);
    json.Field("targetAge", app.targetAge);
    json.Field("hasTarget", app.hasTarget);
    json.Field("hubPlaced", app.hubPlaced);
    json.Field("dragging", app.dragging);
    json.Field("dragOffsetX", app.dragOffsetX);
    json.Field("dragOffsetY", app.dragOffsetY);
    json.Field("dragTension", app.dragTension);
    json.Field("cursorX", app.cursorX);
    json.Field("cursorY", app.cursorY);
    json.Field("cursorSeen", app.cursorSeen);
    json.Field("paused", app.paused);
    // Written as the enum's number, not its name, so the values in the output follow the order of
    // the enum.
    json.Field("effect", static_cast<int32_t>(app.effect));
    json.Field("animTime", app.animTime);
    json.Field("lastTickMs", app.lastTickMs);
    json.Field("scale", app.scale);
    json.Field("dpi", app.dpi);
    json.Raw("monitors", MonitorList(app.monitors));
    // Only the count is written. Going through Raw as text means size_t need not match one of the
    // Field overloads.
    json.Raw("anchors", std::to_string(app.anchors.size()));
    json.Raw("neighbours", IndexList(app.neighbours));
    json.Field("neighbourOriginX", app.neighbourOriginX);
    json.Field("neighbourOriginY", app.neighbourOriginY);
    json.Field("lockProgress", app.lockProgress);
    json.Field("cursorSpeed", app.cursorSpeed);
    json.Field("lastCursorX", app.lastCursorX);
    json.Field("lastCursorY", app.lastCursorY);
    json.Field("haveLastCursor", app.haveLastCursor);
    json.Field("effectFade", app.effectFade);
    json.Field("randomSwitch", app.randomSwitch);
    json.Field("switchLatched", app.switchLatched);
    json.Field("trayAdded", app.trayAdded);
    json.Field("presentedFrames", presentedFrames);
    return json.Close();
}

}  // namespace preview
