// The command-line run under Node: `node mtxsolve.js < system.txt > result.txt`.
//
// Standard input and output are the process's descriptors 0 and 1, read and written as
// they are, byte for byte, as in the native program's redirected mode; the program's
// environment is the process's. Nothing is drawn and no key is ever pressed (the typed
// input is read from standard input). The process ends with the program's exit code.
if (typeof require === 'function' && typeof module === 'object' && require.main === module) {
  (function() {
    var fs = require('fs');
    var path = require('path');
    // A descriptor left non-blocking by whoever started us: wait a moment and try again.
    var pause = new Int32Array(new SharedArrayBuffer(4));
    function retrying(operation) {
      for (;;) {
        try {
          return operation();
        } catch (e) {
          if (e.code !== 'EAGAIN') throw e;
          Atomics.wait(pause, 0, 0, 5);
        }
      }
    }
    var noKeys = {
      present: function() {},
      bell: function() {},
      keyCount: function() { return 0; },
      keyTake: function() { return 0; },
      keyDiscard: function() {},
      keyWait: function(timeoutMs, done) {
        // Without a limit the wait lasts until a signal ends the process.
        if (timeoutMs >= 0) setTimeout(done, timeoutMs); else setInterval(function() {}, 1 << 30);
      },
    };
    createMtxsolve({
      wasmBinary: fs.readFileSync(path.join(__dirname, 'mtxsolve.wasm')),
      environment: process.env,
      host: noKeys,
      redirect: {
        read: function(buffer, offset, length) {
          return retrying(function() { return fs.readSync(0, buffer, offset, length, null); });
        },
        write: function(buffer, offset, length) {
          return retrying(function() { return fs.writeSync(1, buffer, offset, length); });
        },
      },
    }).then(function(instance) {
      return instance.ccall('mtx_run', 'number', [], [], {async: true});
    }).then(function(exitCode) {
      process.exitCode = exitCode;
    });
  })();
}
