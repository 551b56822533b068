#include "render/yuv_gl.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/offscreen_view.h"
#include "render/yuv_gl_state.h"

namespace {

constexpr int k_view_width = 640;
constexpr int k_view_height = 480;
// The drawing child's exit status when it finds no display to draw on.
constexpr int k_no_display_exit = 77;

struct rgb {
    int r, g, b;
};

// The colour the fragment shader computes for one sample triple.
rgb shader_colour(int y, int u, int v) {
    const double Y = y / 255.0, U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
    auto unorm = [](double c) {
        return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    };
    return {unorm(Y + 1.13983 * V), unorm(Y - 0.39465 * U - 0.58060 * V), unorm(Y + 2.03211 * U)};
}

// Planes of a 4:2:0 picture with their own strides; padding holds a marker.
struct picture {
    int w, h, ys, us, vs;
    std::vector<uint8_t> y, u, v;
    picture(int w_, int h_, int ys_, int us_, int vs_, uint8_t marker = 0)
        : w(w_), h(h_), ys(ys_), us(us_), vs(vs_) {
        y.assign(static_cast<size_t>(ys) * h, marker);
        u.assign(static_cast<size_t>(us) * (h / 2), marker);
        v.assign(static_cast<size_t>(vs) * (h / 2), marker);
    }
    // Fills the visible part of one quadrant (qx, qy in 0..1) with a colour.
    void fill(int qx, int qy, uint8_t yy, uint8_t uu, uint8_t vv) {
        for (int r = qy * h / 2; r < (qy + 1) * h / 2; ++r)
            for (int c = qx * w / 2; c < (qx + 1) * w / 2; ++c) y[r * ys + c] = yy;
        for (int r = qy * h / 4; r < (qy + 1) * h / 4; ++r)
            for (int c = qx * w / 4; c < (qx + 1) * w / 4; ++c) {
                u[r * us + c] = uu;
                v[r * vs + c] = vv;
            }
    }
    void set() const { yuv_gl_set_planes(y.data(), u.data(), v.data(), ys, us, vs, w, h); }
};

class YuvGlTest : public ::testing::Test {
protected:
    // Runs body in a child process that has the GL context: the driver's
    // threads live and die there, so the leak checker of this process never
    // meets them at its exit (its tracer can crash on them). The child's
    // failures print as they happen and its exit status reports them; the
    // child leaves with _exit, skipping its own exit-time checks for the
    // same reason.
    template <class Body>
    void in_child(Body body) {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0) << "fork failed";
        if (pid == 0) {
            std::string why;
            view_ = std::make_unique<gl_offscreen_view>();
            if (!view_->open(k_view_width, k_view_height, &why)) {
                std::fprintf(stderr, "no surfaceless EGL display for OpenGL ES 2: %s\n",
                             why.c_str());
                std::fflush(nullptr);
                ::_exit(k_no_display_exit);
            }
            view_->bind_framebuffer();
            body();
            yuv_gl_free_planes();
            view_.reset();
            std::fflush(nullptr);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == k_no_display_exit)
            GTEST_SKIP() << "no surfaceless EGL display for OpenGL ES 2 (the child said why)";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the drawing child failed (its failures are printed above), status " << status;
    }

    // Draws and reads the viewport back; also checks that GL reported no error.
    std::vector<uint8_t> draw(int width, int height) {
        testing::internal::CaptureStdout();
        yuv_gl_display();
        view_->present();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return read(width, height);
    }
    static std::vector<uint8_t> read(int width, int height) {
        std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Pixel at column x of picture row y (top row 0) of a read-back viewport.
    static rgb at(const std::vector<uint8_t>& px, int width, int height, int x, int y) {
        const uint8_t* p = &px[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // The child's view; none in this process.
    static std::unique_ptr<gl_offscreen_view> view_;
};

std::unique_ptr<gl_offscreen_view> YuvGlTest::view_;

void expect_near(const rgb& got, const rgb& want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// Each test draws in a fresh child: nothing has been drawn with planes yet.
TEST_F(YuvGlTest, NoPlanesPrintsTheMessageAndDrawsNothing) {
    in_child([&] {
        yuv_gl_init();
        yuv_gl_set_viewport(64, 64);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        testing::internal::CaptureStdout();
        yuv_gl_display();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "YUV data unavailable.");
        const auto px = read(64, 64);
        expect_near(at(px, 64, 64, 10, 10), rgb{51, 102, 153}, 1, "cleared colour kept");
    });
}

TEST_F(YuvGlTest, FramesOneAndTwoShowTheShaderColoursInBothQuadLayouts) {
    in_child([&] {
        yuv_gl_init();  // a fresh program: "vPosition" at 0 until the relink
        picture p(64, 48, 64, 32, 32);
        const uint8_t colours[4][3] = {
            {200, 90, 180}, {60, 200, 100}, {128, 128, 128}, {30, 160, 70}};
        for (int q = 0; q < 4; ++q)
            p.fill(q % 2, q / 2, colours[q][0], colours[q][1], colours[q][2]);
        yuv_gl_set_viewport(64, 48);
        std::vector<uint8_t> frames[2];
        bool position_first[2];
        for (int f = 0; f < 2; ++f) {
            p.set();
            frames[f] = draw(64, 48);
            position_first[f] = yuv_gl_state().position_first;
        }
        EXPECT_FALSE(position_first[0]);
        EXPECT_TRUE(position_first[1]);
        for (int q = 0; q < 4; ++q) {
            const int x = (q % 2) * 32 + 16, y = (q / 2) * 24 + 12;
            const rgb want = shader_colour(colours[q][0], colours[q][1], colours[q][2]);
            for (int f = 0; f < 2; ++f)
                expect_near(at(frames[f], 64, 48, x, y), want, 2,
                            "frame " + std::to_string(f + 1) + " quadrant " + std::to_string(q));
            expect_near(at(frames[0], 64, 48, x, y), at(frames[1], 64, 48, x, y), 2,
                        "frames agree");
        }
    });
}

TEST_F(YuvGlTest, StridePaddingNeverShows) {
    in_child([&] {
        yuv_gl_init();
        // Dark picture, white luma markers in the 32 padding columns.
        picture p(640, 480, 672, 336, 336, 128);
        for (int r = 0; r < 480; ++r) {
            std::fill_n(&p.y[r * 672], 640, 16);
            std::fill_n(&p.y[r * 672 + 640], 32, 255);
        }
        yuv_gl_set_viewport(640, 480);
        for (int frame = 1; frame <= 2; ++frame) {
            p.set();
            const auto px = draw(640, 480);
            int brightest = 0;
            for (size_t i = 0; i < px.size(); i += 4)
                brightest = std::max({brightest, int(px[i]), int(px[i + 1]), int(px[i + 2])});
            EXPECT_LE(brightest, 20) << "frame " << frame;
            expect_near(at(px, 640, 480, 639, 240), shader_colour(16, 128, 128), 2,
                        "right edge of frame " + std::to_string(frame));
        }
    });
}

TEST_F(YuvGlTest, RowsThatAreNotWordMultiplesStayAligned) {
    in_child([&] {
        yuv_gl_init();
        // 30-byte luma rows and 15-byte chroma rows: with the default unpack
        // alignment of 4 every row would start 2 bytes later than the last.
        picture p(30, 20, 30, 15, 15, 128);
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 30; ++c) p.y[r * 30 + c] = static_cast<uint8_t>(c * 8);
        yuv_gl_set_viewport(30, 20);
        p.set();
        const auto px = draw(30, 20);
        for (int y = 0; y < 20; ++y)
            expect_near(at(px, 30, 20, 10, y), shader_colour(80, 128, 128), 2,
                        "row " + std::to_string(y));
    });
}

TEST_F(YuvGlTest, PlaneCopiesAreReusedUntilTheGeometryChanges) {
    in_child([&] {
        picture p(64, 48, 64, 32, 32, 90);
        p.set();
        const yuv_gl_state_t& s = yuv_gl_state();
        const int64_t allocated = s.copy_allocations;
        p.set();
        EXPECT_EQ(s.copy_allocations, allocated);
        picture wider_u(64, 48, 64, 40, 32, 90);  // only the U stride differs
        wider_u.set();
        EXPECT_EQ(s.copy_allocations, allocated + 3);
        EXPECT_EQ(s.u_stride, 40);
        yuv_gl_free_planes();
        testing::internal::CaptureStdout();
        yuv_gl_display();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "YUV data unavailable.");
        // The geometry stayed: new planes of it need new copies all the same.
        wider_u.set();
        EXPECT_EQ(s.copy_allocations, allocated + 6);
    });
}

TEST_F(YuvGlTest, MissingOrNonPositiveGeometryMeansNoPicture) {
    in_child([&] {
        picture p(16, 16, 16, 8, 8, 90);
        struct geometry {
            int w, h, ys, us, vs;
            bool null_plane;
        };
        for (const geometry g :
             {geometry{0, 16, 16, 8, 8, false}, geometry{16, -2, 16, 8, 8, false},
              geometry{16, 16, 0, 8, 8, false}, geometry{16, 16, 16, -8, 8, false},
              geometry{16, 16, 16, 8, 0, false}, geometry{16, 16, 16, 8, 8, true}}) {
            p.set();
            yuv_gl_set_planes(p.y.data(), g.null_plane ? nullptr : p.u.data(), p.v.data(), g.ys,
                              g.us, g.vs, g.w, g.h);
            testing::internal::CaptureStdout();
            yuv_gl_display();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "YUV data unavailable.")
                << g.w << "x" << g.h << " " << g.ys << "/" << g.us << "/" << g.vs;
        }
    });
}

TEST_F(YuvGlTest, OddHeightUploadsWholeChromaRowsOnly) {
    in_child([&] {
        yuv_gl_init();
        // Planes exactly as large as the geometry says: 23 chroma rows for 47.
        picture p(32, 47, 32, 16, 16, 128);
        std::fill(p.y.begin(), p.y.end(), 100);
        yuv_gl_set_viewport(32, 47);
        p.set();
        const auto px = draw(32, 47);
        expect_near(at(px, 32, 47, 16, 20), shader_colour(100, 128, 128), 2, "middle");
    });
}

// Two sets in one context, as two views of a share group have them: each
// draws when handed back, and deleting one leaves nothing of it alive and
// the other whole.
TEST_F(YuvGlTest, ObjectSetsAreKeptApartAndDeletedWhole) {
    in_child([&] {
        yuv_gl_init();
        const yuv_gl_objects first = yuv_gl_current_objects();
        yuv_gl_init();
        const yuv_gl_objects second = yuv_gl_current_objects();
        EXPECT_NE(first.program, second.program);
        EXPECT_NE(first.textures[0], second.textures[0]);
        GLuint shaders[2] = {0, 0};
        GLsizei count = 0;
        glGetAttachedShaders(second.program, 2, &count, shaders);
        ASSERT_EQ(count, 2);

        picture p(32, 32, 32, 16, 16);
        p.fill(0, 0, 200, 90, 180);
        p.fill(1, 0, 200, 90, 180);
        p.fill(0, 1, 200, 90, 180);
        p.fill(1, 1, 200, 90, 180);
        yuv_gl_set_viewport(32, 32);
        const rgb want = shader_colour(200, 90, 180);
        yuv_gl_use_objects(first);
        p.set();
        expect_near(at(draw(32, 32), 32, 32, 16, 16), want, 2, "first set");

        // The renderer holds the second set when it goes.
        yuv_gl_use_objects(second);
        yuv_gl_delete_objects(second);
        EXPECT_FALSE(glIsProgram(second.program));
        for (GLuint shader : shaders) EXPECT_FALSE(glIsShader(shader));
        for (GLuint texture : second.textures) EXPECT_FALSE(glIsTexture(texture));
        const yuv_gl_objects held = yuv_gl_current_objects();
        EXPECT_EQ(held.program, 0u);
        for (GLuint texture : held.textures) EXPECT_EQ(texture, 0u);

        EXPECT_TRUE(glIsProgram(first.program));
        for (GLuint texture : first.textures) EXPECT_TRUE(glIsTexture(texture));
        yuv_gl_use_objects(first);
        p.set();
        expect_near(at(draw(32, 32), 32, 32, 16, 16), want, 2, "first set after the second went");
        yuv_gl_delete_objects(first);
    });
}

// The drawing view's frame path, picture after picture in one set: each
// frame shows its own picture with the shader's colours, whether its size is
// the last one's (textures updated in place) or not (specified anew), with
// no stride padding, misaligned row or GL error on the way.
TEST_F(YuvGlTest, FramePathShowsEachPictureAcrossSizeChanges) {
    in_child([&] {
        yuv_gl_init();
        yuv_gl_objects objects = yuv_gl_current_objects();
        struct frame_case {
            const char* name;
            int w, h, ys, us, vs;
            uint8_t y, u, v;
        };
        const frame_case frames[] = {
            {"first picture", 64, 48, 64, 32, 32, 200, 90, 180},
            {"same size, new colour", 64, 48, 64, 32, 32, 60, 200, 100},
            {"same size again", 64, 48, 64, 32, 32, 150, 60, 140},
            {"padded strides", 640, 480, 672, 336, 336, 30, 160, 70},
            {"padded, same size", 640, 480, 672, 336, 336, 120, 100, 200},
            {"rows not word multiples", 30, 20, 30, 15, 15, 80, 128, 128},
            {"odd height", 32, 47, 32, 16, 16, 100, 128, 128},
            {"back to the first size", 64, 48, 64, 32, 32, 200, 90, 180},
        };
        for (const frame_case& f : frames) {
            SCOPED_TRACE(f.name);
            // The padding holds white luma: it must never show.
            picture p(f.w, f.h, f.ys, f.us, f.vs, 128);
            for (int r = 0; r < f.h; ++r) {
                std::fill_n(&p.y[static_cast<size_t>(r) * f.ys], f.w, f.y);
                std::fill_n(&p.y[static_cast<size_t>(r) * f.ys + f.w], f.ys - f.w, 255);
            }
            for (int r = 0; r < f.h / 2; ++r) {
                std::fill_n(&p.u[static_cast<size_t>(r) * f.us], f.us, f.u);
                std::fill_n(&p.v[static_cast<size_t>(r) * f.vs], f.vs, f.v);
            }
            yuv_gl_set_viewport(f.w, f.h);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            testing::internal::CaptureStdout();
            yuv_gl_draw_planes(objects, p.y.data(), p.u.data(), p.v.data(), f.ys, f.us, f.vs, f.w,
                               f.h);
            view_->present();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            const auto px = read(f.w, f.h);
            const rgb want = shader_colour(f.y, f.u, f.v);
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{f.w / 2, f.h / 2},
                                       std::pair{f.w - 1, f.h / 2}, std::pair{f.w - 1, f.h - 1}})
                expect_near(at(px, f.w, f.h, x, y), want, 2,
                            std::to_string(x) + "," + std::to_string(y));
        }
        yuv_gl_delete_objects(objects);
    });
}

}  // namespace
