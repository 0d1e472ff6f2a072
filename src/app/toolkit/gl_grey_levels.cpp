#include "app/toolkit/gl_grey_levels.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>

#include "app/toolkit/textures.h"

namespace quarvel {
namespace {

// The renderer's own vertex stage, so the picture lands where it would have.
constexpr const char* VERTEX = R"(#version 130
uniform mat4 ProjMtx;
in vec2 Position;
in vec2 UV;
in vec4 Color;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Color;
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

// Each channel's byte (the stored level, exact at a pixel's centre) picks its
// entry of the table: the same levels the table gives on the CPU.
constexpr const char* FRAGMENT = R"(#version 130
uniform sampler2D Texture;
uniform sampler2D Levels;
in vec2 Frag_UV;
in vec4 Frag_Color;
out vec4 Out_Color;
float level(float stored) {
  int i = clamp(int(stored * 255.0 + 0.5), 0, 255);
  return texelFetch(Levels, ivec2(i, 0), 0).r;
}
void main() {
  vec4 c = texture(Texture, Frag_UV.st);
  Out_Color = Frag_Color * vec4(level(c.r), level(c.g), level(c.b), c.a);
}
)";

struct LevelsProgram {
  bool tried = false;
  GLuint program = 0;
  GLuint table = 0;  // a 256 x 1 texture of single bytes
  GLint projection = -1, texture = -1, levels = -1;
};

LevelsProgram& state() {
  static LevelsProgram s;
  return s;
}

GLuint compiled(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Made on first use, inside the renderer, so that the vertex inputs take the
// places the renderer's own program gave them (its vertex arrays point there).
void make_program(LevelsProgram& s, GLuint renderer) {
  s.tried = true;
  const GLuint vertex = compiled(GL_VERTEX_SHADER, VERTEX), fragment = compiled(GL_FRAGMENT_SHADER, FRAGMENT);
  if (vertex && fragment) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (const char* input : {"Position", "UV", "Color"}) {
      const GLint at = glGetAttribLocation(renderer, input);
      if (at >= 0) glBindAttribLocation(program, static_cast<GLuint>(at), input);
    }
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) {
      s.program = program;
    } else {
      glDeleteProgram(program);
    }
  }
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  if (!s.program) return;
  s.projection = glGetUniformLocation(s.program, "ProjMtx");
  s.texture = glGetUniformLocation(s.program, "Texture");
  s.levels = glGetUniformLocation(s.program, "Levels");
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &s.table);
  glBindTexture(GL_TEXTURE_2D, s.table);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 256, 1, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

}  // namespace

void draw_with_grey_levels(const ImDrawList*, const ImDrawCmd* command) {
  LevelsProgram& s = state();
  GLint renderer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &renderer);
  if (!s.tried) make_program(s, static_cast<GLuint>(renderer));
  // Without the program the picture is drawn as stored.
  if (!s.program || !command->UserCallbackData) return;
  GLfloat projection[16] = {};
  glGetUniformfv(static_cast<GLuint>(renderer), glGetUniformLocation(static_cast<GLuint>(renderer), "ProjMtx"),
                 projection);
  const auto& table = *static_cast<const GreyLevelTable*>(command->UserCallbackData);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, s.table);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RED, GL_UNSIGNED_BYTE, table.data());
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(s.program);
  glUniformMatrix4fv(s.projection, 1, GL_FALSE, projection);
  glUniform1i(s.texture, 0);
  glUniform1i(s.levels, 1);
}

void release_grey_levels() {
  LevelsProgram& s = state();
  if (s.program) glDeleteProgram(s.program);
  if (s.table) glDeleteTextures(1, &s.table);
  s = LevelsProgram{};
}

}  // namespace quarvel
