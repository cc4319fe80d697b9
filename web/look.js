// The page's CRT look: the picture drawn by the same shader as the desktop window's, through
// WebGL2, on a canvas over the page's own; a toggle beside the others, and ?look=crt.
(function () {
  'use strict';

  const kPrelude = '#version 300 es\nprecision highp float;\nprecision highp int;\n';
  const kVertex = kPrelude +
      'void main() {\n' +
      '  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n' +
      '  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n' +
      '}\n';

  // One WebGL2 drawing: its canvas, program, texture and uniforms. Null where WebGL2 or the
  // shader is missing (the reason in look.error).
  function MakeDrawing(canvas) {
    const gl = canvas.getContext('webgl2', {antialias: false, preserveDrawingBuffer: true});
    if (!gl) return {error: 'no WebGL2'};
    const source = window.vgaspinCrtShader;
    function Compile(kind, text) {
      const shader = gl.createShader(kind);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      return shader;
    }
    try {
      const program = gl.createProgram();
      gl.attachShader(program, Compile(gl.VERTEX_SHADER, kVertex));
      gl.attachShader(program, Compile(gl.FRAGMENT_SHADER, kPrelude + source.params + source.shader));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      const texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                   [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
        gl.texParameteri(gl.TEXTURE_2D, name, value);
      }
      const where = name => gl.getUniformLocation(program, name);
      return {gl, canvas, program, texture, vao: gl.createVertexArray(), uPicSize: where('uPicSize'),
              uRect: where('uRect'), uOutHeight: where('uOutHeight'), width: 0, rows: 0};
    } catch (e) {
      return {error: 'the CRT shader does not build: ' + e.message};
    }
  }

  // The picture (RGBA, as the page shows it) through the look over the whole canvas.
  function DrawLook(d, rgba, width, rows) {
    const gl = d.gl;
    gl.bindTexture(gl.TEXTURE_2D, d.texture);
    if (d.width !== width || d.rows !== rows) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, width, rows, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
      d.width = width, d.rows = rows;
    } else {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, rows, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    }
    const w = d.canvas.width, h = d.canvas.height;
    gl.viewport(0, 0, w, h);
    gl.useProgram(d.program);
    gl.uniform2f(d.uPicSize, width, rows);
    gl.uniform4f(d.uRect, 0, 0, w, h);
    gl.uniform1f(d.uOutHeight, h);
    gl.bindVertexArray(d.vao);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  const look = {
    on: new URLSearchParams(window.location.search).get('look') === 'crt',
    error: null,
    drawing: null,
    view: null,   // the page's view and
    shown: null,  // the picture last drawn, to draw again when the look is switched on
    kept: null,   // its RGBA pixels, while the look is on
    // Called by the page after each picture, shown = {heap, pixels, colours, rgba, width, rows}:
    // the program's memory, and in it the picture's indices, the DAC as 256 RGBA words and the
    // RGBA picture (0 where the program made none: the page's canvas draws through WebGL).
    // Draws it through the look when the look is on; while it is off the picture is only noted
    // (the program's memory holds the picture last drawn until the next).
    draw(view, shown) {
      this.view = view, this.shown = shown;
      if (!this.on) return;
      const {heap, width, rows} = shown, count = width * rows;
      if (heap.length === 0) return;  // a view the memory's growth emptied
      // A copy of its own to draw from, widened through the DAC where the program did not.
      if (!this.kept || this.kept.length !== count * 4) this.kept = new Uint8Array(count * 4);
      if (shown.rgba) {
        this.kept.set(heap.subarray(shown.rgba, shown.rgba + count * 4));
      } else {
        const words = new Uint32Array(this.kept.buffer), pixels = heap.subarray(shown.pixels, shown.pixels + count);
        const colours = new Uint32Array(heap.buffer, heap.byteOffset + shown.colours, 256);
        for (let i = 0; i < count; ++i) words[i] = colours[pixels[i]];
      }
      const rgba = this.kept;
      if (!this.drawing) {
        const canvas = document.createElement('canvas');
        canvas.id = 'crt';
        canvas.style.display = 'block';
        view.canvas.after(canvas);
        this.drawing = MakeDrawing(canvas);
        if (this.drawing.error) {
          this.error = this.drawing.error;
          console.warn('vgaspin: no CRT look in the page (' + this.error + '): showing it sharp');
          canvas.remove();
          this.on = false;
          this.Update();
          return;
        }
      }
      // The look's canvas takes the page canvas's place, at its size in device pixels.
      const canvas = this.drawing.canvas, ratio = window.devicePixelRatio || 1;
      const cssWidth = parseFloat(view.canvas.style.width) || width, cssHeight = parseFloat(view.canvas.style.height) || rows;
      const w = Math.round(cssWidth * ratio), h = Math.round(cssHeight * ratio);
      if (canvas.width !== w || canvas.height !== h) canvas.width = w, canvas.height = h;
      canvas.style.width = cssWidth + 'px';
      canvas.style.height = cssHeight + 'px';
      canvas.hidden = view.canvas.hidden;
      view.canvas.style.visibility = 'hidden';
      view.canvas.style.position = 'absolute';
      DrawLook(this.drawing, rgba, width, rows);
    },
    // Text mode, or the look switched off: the page's own canvas again.
    hide(view) {
      if (this.drawing && this.drawing.canvas) this.drawing.canvas.hidden = true;
      if (view) view.canvas.style.visibility = '', view.canvas.style.position = '';
    },
    toggle() {
      this.on = !this.on;
      if (this.on && this.shown) this.draw(this.view, this.shown);
      if (!this.on) this.hide(this.view);
      this.Update();
    },
    Update() {
      const button = document.getElementById('look');
      if (button) button.setAttribute('aria-pressed', String(this.on));
    },
    // For tests: the look of an RGBA picture on a width x height canvas of its own, read back.
    render(rgba, width, rows, outWidth, outHeight) {
      const canvas = document.createElement('canvas');
      canvas.width = outWidth, canvas.height = outHeight;
      const d = MakeDrawing(canvas);
      if (d.error) throw new Error(d.error);
      DrawLook(d, rgba, width, rows);
      const pixels = new Uint8Array(outWidth * outHeight * 4);
      d.gl.readPixels(0, 0, outWidth, outHeight, d.gl.RGBA, d.gl.UNSIGNED_BYTE, pixels);
      const top = new Uint8Array(pixels.length), stride = outWidth * 4;
      for (let y = 0; y < outHeight; ++y) top.set(pixels.subarray((outHeight - 1 - y) * stride, (outHeight - y) * stride), y * stride);
      return top;
    },
  };
  window.vgaspinLook = look;

  // The page lays its canvas out again on these; the look follows once the page has (the
  // picture may hold still for seconds).
  function Follow() {
    window.requestAnimationFrame(() => {
      if (look.on && look.shown) look.draw(look.view, look.shown);
    });
  }
  window.addEventListener('resize', Follow);
  document.addEventListener('fullscreenchange', Follow);

  // The toggle, beside the page's other buttons.
  window.addEventListener('DOMContentLoaded', () => {
    const bar = document.querySelector('.bar');
    if (!bar) return;
    const button = document.createElement('button');
    button.id = 'look';
    button.type = 'button';
    button.textContent = 'CRT look';
    button.title = 'Show the picture as a VGA monitor of the time did (?look=crt)';
    button.addEventListener('click', () => look.toggle());
    bar.insertBefore(button, bar.querySelector('#status'));
    look.Update();
  });
})();
