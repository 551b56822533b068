#pragma once
// Shader sources of the YUV renderer, as handed to the compiler.

inline constexpr const char* k_yuv_vertex_shader =
    "attribute vec4 vPosition;    \n"
    "attribute vec2 a_texCoord;   \n"
    "varying vec2 tc;     \n"
    "void main()                  \n"
    "{                            \n"
    "   gl_Position = vPosition;  \n"
    "   tc = a_texCoord;  \n"
    "}                            \n";

// Its matrix differs from the processor's conversion (1.402 ...), so drawn
// colours and snapshot colours of one picture differ slightly.
inline constexpr const char* k_yuv_fragment_shader =
    "varying lowp vec2 tc;\n"
    "uniform sampler2D SamplerY;\n"
    "uniform sampler2D SamplerU;\n"
    "uniform sampler2D SamplerV;\n"
    "void main(void)\n"
    "{\n"
    "mediump vec3 yuv;\n"
    "lowp vec3 rgb;\n"
    "yuv.x = texture2D(SamplerY, tc).r;\n"
    "yuv.y = texture2D(SamplerU, tc).r - 0.5;\n"
    "yuv.z = texture2D(SamplerV, tc).r - 0.5;\n"
    "rgb = mat3( 1,   1,   1,\n"
    "0,       -0.39465,  2.03211,\n"
    "1.13983,   -0.58060,  0) * yuv;\n"
    "gl_FragColor = vec4(rgb, 1);\n"
    "}\n";
