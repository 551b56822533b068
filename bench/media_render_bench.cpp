// The OpenGL ES renderer on the off-screen view: one frame is the plane copy,
// the three texture uploads, the draw with its program re-link, and the
// finish. The re-link alone is timed in the same loop to give its share.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "render/offscreen_view.h"
#include "render/yuv_gl.h"
#include "render/yuv_gl_state.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void render_frame(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int width = height * 16 / 9;
    gl_offscreen_view view;
    std::string why;
    if (!view.open(width, height, &why)) {
        state.SkipWithError(("no surfaceless EGL display: " + why).c_str());
        return;
    }
    yuv_gl_init();
    yuv_gl_set_viewport(width, height);
    std::vector<uint8_t> y(static_cast<size_t>(width) * height), u(y.size() / 4), v(y.size() / 4);
    std::mt19937 rng(2);
    for (auto* plane : {&y, &u, &v})
        for (auto& b : *plane) b = static_cast<uint8_t>(rng());

    double frames = 0, relinks = 0;
    for (auto _ : state) {
        auto start = clock_type::now();
        yuv_gl_set_planes(y.data(), u.data(), v.data(), width, width / 2, width / 2, width, height);
        yuv_gl_display();
        glFinish();  // the renderer no longer waits: the frame ends when the GPU is done
        frames += seconds_since(start);
        // What every frame's re-link costs, measured the same way.
        start = clock_type::now();
        const GLuint program = yuv_gl_state().program;
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        relinks += seconds_since(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = frames * 1000 / n;
    state.counters["relink_ms"] = relinks * 1000 / n;
    state.counters["relink_share"] = relinks / frames;
    yuv_gl_free_planes();
}

BENCHMARK(render_frame)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
