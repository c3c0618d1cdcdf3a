// The command-line run under Node: `node mtxsolve.js [FILE] < system.txt > result.txt`.
//
// Standard input, output and error are the process's descriptors 0, 1 and 2, read and written
// as they are, byte for byte and synchronously, as in the native program's redirected mode;
// the program's environment and arguments are the process's. Nothing is drawn and no key is
// ever pressed (the typed input is read from standard input). The process ends as the
// program's run says: with its exit code, or by SIGPIPE where the reader of the output went
// away.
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
    // Node puts /dev/null, open for reading and writing, on a standard descriptor that was
    // closed when it started (a shell's redirection to /dev/null opens it one way only). The
    // program meets such a descriptor as closed, as the native program would: its reads and
    // writes fail.
    function closedAtStart(fd) {
      try {
        var flags = /flags:\s*([0-7]+)/.exec(fs.readFileSync('/proc/self/fdinfo/' + fd, 'latin1'));
        var status = fs.fstatSync(fd);
        return (parseInt(flags[1], 8) & 3) === 2 && status.isCharacterDevice() &&
               status.rdev === fs.statSync('/dev/null').rdev;
      } catch (e) {
        return false;  // no /proc: taken as open
      }
    }
    function closed() {
      var error = new Error('bad file descriptor');
      error.code = 'EBADF';
      throw error;
    }
    var input = closedAtStart(0) ? -1 : 0;
    var output = closedAtStart(1) ? -1 : 1;
    var errors = closedAtStart(2) ? -1 : 2;
    var inputIsFile = false;
    try {
      inputIsFile = input >= 0 && fs.fstatSync(input).isFile();
    } catch (e) {
      // Not known: reads are taken as ones that may wait.
    }
    var redirect = {
      inputIsFile: inputIsFile,
      read: function(buffer, offset, length) {
        if (input < 0) closed();
        return retrying(function() { return fs.readSync(input, buffer, offset, length, null); });
      },
      write: function(buffer, offset, length) {
        if (output < 0) closed();
        return retrying(function() { return fs.writeSync(output, buffer, offset, length); });
      },
      error: function(buffer, offset, length) {
        if (errors < 0) return length;
        return retrying(function() { return fs.writeSync(errors, buffer, offset, length); });
      },
      open: function(file) {
        input = fs.openSync(file, 'r');
        redirect.inputIsFile = fs.fstatSync(input).isFile();
      },
    };
    createMtxsolve({
      wasmBinary: fs.readFileSync(path.join(__dirname, 'mtxsolve.wasm')),
      environment: process.env,
      redirect: redirect,
    }).then(function(instance) {
      // The arguments as the program takes them: each ended by a NUL, one after the other.
      var texts = process.argv.slice(2);
      var bytes = Buffer.from(texts.map(function(text) { return text + '\0'; }).join(''));
      var end = instance.ccall('mtx_run', 'number', ['number', 'array'], [texts.length, bytes]);
      if (end >= 0) {
        process.exitCode = end;
        return;
      }
      // The reader of standard output went away: the end by SIGPIPE. Node ignores SIGPIPE; a
      // listener set and taken away again gives it back its default action.
      var listener = function() {};
      process.on('SIGPIPE', listener);
      process.removeListener('SIGPIPE', listener);
      process.kill(process.pid, 'SIGPIPE');
    });
  })();
}
