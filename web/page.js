// The page around the viewer: the canvas at the largest whole scale that fits,
// the program's messages in the status line, and level files handed to the
// program (dropped on the page, picked with the file button, or named with
// ?level=NAME.boo). Loaded before quorl.js, which picks up `Module`.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d');
  const status = document.getElementById('status');
  const fileInput = document.getElementById('file');

  const box = document.getElementById('box');

  // The largest whole factor that leaves room for the two lines below, or, in
  // full screen, that fits the screen (centred on black, as on the desktop).
  function fit() {
    let w = window.innerWidth - 16;
    let h = window.innerHeight - (16 + document.getElementById('controls').offsetHeight +
                                  status.offsetHeight + 16);
    if (document.fullscreenElement === box) {
      w = box.clientWidth;
      h = box.clientHeight;
    }
    const k = Math.max(1, Math.floor(Math.min(w / canvas.width, h / canvas.height)));
    canvas.style.width = canvas.width * k + 'px';
    canvas.style.height = canvas.height * k + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  function say(text) {
    status.textContent = text;
    status.title = text;
  }

  // Files wait until the program shows its window, which is what receives them.
  let running = false;
  const waiting = [];
  let opened = 0;

  // A file name that is safe as one component of the program's file system.
  function safeName(name) {
    const leaf = String(name).split(/[\\/]/).pop().replace(/[^A-Za-z0-9._-]/g, '_');
    return leaf === '' || leaf === '.' || leaf === '..' ? 'level.boo' : leaf;
  }

  // The program names a file by where the page stored it; its lines name the
  // file as the user did.
  const names = new Map();
  function fromProgram(text) {
    for (const [path, name] of names) {
      if (text.startsWith(path + ':')) {
        text = name + text.slice(path.length);
        break;
      }
    }
    say(text);
  }

  function open(name, bytes) {
    if (!running) {
      waiting.push([name, bytes]);
      return;
    }
    const path = '/levels/' + safeName(name);
    names.set(path, name);
    try {
      const FS = Module.FS;
      try { FS.mkdir('/levels'); } catch (e) { /* there already */ }
      FS.writeFile(path, bytes);
    } catch (e) {
      say(name + ': cannot be stored for the viewer: ' + e);
      return;
    }
    say('');
    opened++;
    Module.ccall('quorl_web_open', null, ['string'], [path]);
  }

  function openFile(file) {
    file.arrayBuffer().then(
      (buf) => open(file.name, new Uint8Array(buf)),
      (e) => say(file.name + ': cannot be read: ' + e));
  }

  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const files = e.dataTransfer && e.dataTransfer.files;
    if (files && files.length > 0)
      openFile(files[0]);
  });
  fileInput.addEventListener('change', () => {
    if (fileInput.files.length > 0)
      openFile(fileInput.files[0]);
    fileInput.value = '';
    canvas.focus();
  });

  // ?level=NAME.boo: a level from the page's own folder on the same server,
  // opened once the default level shows. NAME is a path relative to the page
  // whose every part is a plain name, each sent as it is written: nothing in it
  // can climb out of the folder or name another server.
  function levelUrl(name) {
    const parts = name.split('/');
    if (parts.some((p) => p === '' || p === '.' || p === '..' || /[\\\x00-\x1f]/.test(p)))
      return null;
    return new URL(parts.map(encodeURIComponent).join('/'), new URL('.', location.href));
  }
  const wanted = new URLSearchParams(location.search).get('level');
  if (wanted !== null) {
    const url = levelUrl(wanted);
    if (!url) {
      say(wanted + ': not a level in the page\'s folder (?level= takes a path like my.boo or levels/my.boo)');
    } else {
      fetch(url).then((r) => {
        if (!r.ok)
          throw new Error('the server answered ' + r.status + (r.statusText ? ' ' + r.statusText : ''));
        return r.arrayBuffer();
      }).then((buf) => open(wanted, new Uint8Array(buf)),
              (e) => say(wanted + ': cannot be fetched: ' + e.message));
    }
  }

  fit();
  canvas.focus();

  return {
    canvas: canvas,
    // The default level beside the program, as on the desktop, in place before
    // main runs. Without it the program says why it cannot start.
    preRun: [function () {
      Module.addRunDependency('level.boo');
      fetch('level.boo').then((r) => {
        if (!r.ok)
          throw new Error('the server answered ' + r.status);
        return r.arrayBuffer();
      }).then((buf) => Module.FS.writeFile('/level.boo', new Uint8Array(buf)),
              (e) => say('level.boo: cannot be fetched: ' + e.message))
        .finally(() => Module.removeRunDependency('level.boo'));
    }],
    print: fromProgram,
    printErr: fromProgram,
    // The program ends only when its first level does not load.
    onExit: function (code) { say((status.textContent ? status.textContent + ' ' : '') + '(the viewer has stopped)'); },
    framesShown: 0,
    levelsOpened: function () { return opened; },
    // From the platform, on this thread: a finished picture, 8 bits a channel.
    quorlPresent: function (bytes, w, h) {
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
        fit();
      }
      ctx.putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), w, h), 0, 0);
      Module.framesShown++;
      if (!running) {
        running = true;
        waiting.splice(0).forEach(([name, bytes]) => open(name, bytes));
      }
    },
    quorlTitle: function (title) { document.title = title; },
    // A screenshot: the frame's pixels as a PNG in the browser's downloads.
    quorlDownload: function (bytes, w, h, name) {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), w, h), 0, 0);
      c.toBlob((blob) => {
        if (!blob) {
          say(name + ': the browser could not make the picture');
          return;
        }
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
      }, 'image/png');
    },
    quorlFullScreen: function (on) {
      if (on && document.fullscreenElement !== box)
        box.requestFullscreen().catch(() => {});
      else if (!on && document.fullscreenElement)
        document.exitFullscreen().catch(() => {});
    },
  };
})();
