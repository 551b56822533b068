#pragma once
// The pan-tilt-zoom speed of the settings detail screen: 0 to 10, 5 when
// never set; a swipe moves it one step and stops at the ends.
namespace qv::app {

inline constexpr int kPTZSpeedMin = 0;
inline constexpr int kPTZSpeedMax = 10;
inline constexpr int kPTZSpeedDefault = 5;
inline constexpr const char* kPTZSpeedKey = "PTZSpeed";

// The speed after a swipe (right raises, left lowers).
inline int swipedSpeed(int speed, bool right) {
    if (right) return speed < kPTZSpeedMax ? speed + 1 : speed;
    return speed > kPTZSpeedMin ? speed - 1 : speed;
}

// The slider picture: "slider_02.png" for an odd speed, "slider_01.png" else.
inline const char* sliderImage(int speed) {
    return speed % 2 ? "slider_02.png" : "slider_01.png";
}

}  // namespace qv::app
