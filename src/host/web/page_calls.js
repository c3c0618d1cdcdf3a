// The web host's calls into the script that runs the program (see page_calls.h), and its
// set-up of the process: the environment and standard input and output.
//
// Each run is its own instance of the module, made with these settings:
//   host:        the page's side: present(cells, state), bell(), keyCount(), keyTake(),
//                keyDiscard(), keyWait(timeoutMs, done) (the screen's program only);
//   redirect:    optional. When given, standard input and output are not the console:
//                read(buffer, offset, length) returns how many bytes it put there (0 at the
//                end of the input), write(buffer, offset, length) how many it took; an
//                exception is a failing device (its code EPIPE or ENOSPC, when it has one,
//                is the error the program sees, otherwise EIO). Optional besides:
//                error(buffer, offset, length) takes standard error as write does;
//                inputIsFile says that reads never wait (a file's bytes, all there);
//                open(path) makes the file at path standard input, throwing an error with
//                the code of the failed open. Without redirect both are the console (the
//                page).
//   environment: optional "NAME": "value" entries added to the program's environment.
mergeInto(LibraryManager.library, {
  $mtxHostSetUp__deps: ['$FS', '$ENV'],
  $mtxHostSetUp__postset: 'addOnPreRun(mtxHostSetUp);',
  $mtxHostSetUp: function() {
    if (Module['environment']) Object.assign(ENV, Module['environment']);
    var redirect = Module['redirect'];
    if (!redirect) return;
    FS.init();
    var failure = function(e) {
      return new FS.ErrnoError(e.code === 'ENOSPC' ? {{{ cDefine('ENOSPC') }}} :
                               e.code === 'EPIPE' ? {{{ cDefine('EPIPE') }}} :
                               {{{ cDefine('EIO') }}});
    };
    var device = function(minor, read, write) {
      var id = FS.makedev(64, minor);
      FS.registerDevice(id, {
        read: function(stream, buffer, offset, length) {
          try {
            return read(buffer, offset, length);
          } catch (e) {
            throw failure(e);
          }
        },
        write: function(stream, buffer, offset, length) {
          try {
            return write(buffer, offset, length);
          } catch (e) {
            throw failure(e);
          }
        },
      });
      return id;
    };
    FS.mkdev('/dev/redirected', device(0, redirect.read, redirect.write));
    // The console streams the run starts with give way: the lowest free descriptors are
    // taken again, 0 for reading, 1 for writing and 2 for standard error where the script
    // takes it.
    FS.close(FS.getStream(0));
    FS.close(FS.getStream(1));
    FS.open('/dev/redirected', {{{ cDefine('O_RDONLY') }}});
    FS.open('/dev/redirected', {{{ cDefine('O_WRONLY') }}});
    if (redirect.error) {
      FS.mkdev('/dev/redirected-error', device(1, function() { return 0; }, redirect.error));
      FS.close(FS.getStream(2));
      FS.open('/dev/redirected-error', {{{ cDefine('O_WRONLY') }}});
    }
  },

  mtx_redirect_input_is_file__deps: ['$mtxHostSetUp'],
  mtx_redirect_input_is_file: function() {
    return Module['redirect'].inputIsFile ? 1 : 0;
  },
  mtx_redirect_open_input__deps: ['$mtxHostSetUp'],
  mtx_redirect_open_input: function(path) {
    try {
      Module['redirect'].open(UTF8ToString(path));
      return 0;
    } catch (e) {
      var errors = {
        'ENOENT': {{{ cDefine('ENOENT') }}}, 'ENOTDIR': {{{ cDefine('ENOTDIR') }}},
        'ELOOP': {{{ cDefine('ELOOP') }}}, 'ENAMETOOLONG': {{{ cDefine('ENAMETOOLONG') }}},
        'EACCES': {{{ cDefine('EACCES') }}}, 'EPERM': {{{ cDefine('EPERM') }}},
        'EMFILE': {{{ cDefine('EMFILE') }}}, 'ENFILE': {{{ cDefine('ENFILE') }}},
      };
      return errors[e.code] || {{{ cDefine('EIO') }}};
    }
  },

  mtx_page_present__deps: ['$mtxHostSetUp'],
  mtx_page_present: function(frame) {
    Module['host'].present(HEAPU8.subarray(frame, frame + 4000), HEAPU8.subarray(frame + 4000, frame + 4006));
  },
  mtx_page_bell: function() {
    Module['host'].bell();
  },
  mtx_page_key_count: function() {
    return Module['host'].keyCount();
  },
  mtx_page_key_take: function() {
    return Module['host'].keyTake();
  },
  mtx_page_key_discard: function() {
    Module['host'].keyDiscard();
  },
  mtx_page_key_wait: function(timeout) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['host'].keyWait(timeout, wakeUp);
    });
  },
});
