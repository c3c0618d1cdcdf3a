// The web host's calls into the script that runs the program (see page_calls.h), and its
// set-up of the process: the environment and standard input and output.
//
// Each run is its own instance of the module, made with these settings:
//   host:        the page's side: present(cells, state), bell(), keyCount(), keyTake(),
//                keyDiscard(), keyWait(timeoutMs, done);
//   redirect:    optional. When given, standard input and output are not the console:
//                read(buffer, offset, length) returns how many bytes it put there (0 at the
//                end of the input), write(buffer, offset, length) how many it took; an
//                exception is a failing device. Without it both are the console (the page).
//   environment: optional "NAME": "value" entries added to the program's environment.
mergeInto(LibraryManager.library, {
  $mtxHostSetUp__deps: ['$FS', '$ENV'],
  $mtxHostSetUp__postset: 'addOnPreRun(mtxHostSetUp);',
  $mtxHostSetUp: function() {
    if (Module['environment']) Object.assign(ENV, Module['environment']);
    var redirect = Module['redirect'];
    if (!redirect) return;
    FS.init();
    var device = FS.makedev(64, 0);
    FS.registerDevice(device, {
      read: function(stream, buffer, offset, length) {
        try {
          return redirect.read(buffer, offset, length);
        } catch (e) {
          throw new FS.ErrnoError({{{ cDefine('EIO') }}});
        }
      },
      write: function(stream, buffer, offset, length) {
        try {
          return redirect.write(buffer, offset, length);
        } catch (e) {
          throw new FS.ErrnoError(e.code === 'ENOSPC' ? {{{ cDefine('ENOSPC') }}} :
                                  e.code === 'EPIPE' ? {{{ cDefine('EPIPE') }}} :
                                  {{{ cDefine('EIO') }}});
        }
      },
    });
    FS.mkdev('/dev/redirected', device);
    // The console streams the run starts with give way: the lowest free descriptors are
    // taken again, 0 for reading and 1 for writing.
    FS.close(FS.getStream(0));
    FS.close(FS.getStream(1));
    FS.open('/dev/redirected', {{{ cDefine('O_RDONLY') }}});
    FS.open('/dev/redirected', {{{ cDefine('O_WRONLY') }}});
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
