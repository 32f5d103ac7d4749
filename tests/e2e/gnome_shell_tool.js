// What the GNOME end-to-end test asks of gnome-shell, as a user would:
//   gjs gnome_shell_tool.js screenshot FILE  - the screen as a PNG, through the
//       shell's own screenshot interface, which serves the bus names it trusts
//   gjs gnome_shell_tool.js key KEYSYM       - one key pressed and let go,
//       through mutter's remote desktop interface
const { Gio, GLib } = imports.gi;

const bus = Gio.DBus.session;

function call(service, path, iface, method, args, type) {
    return bus.call_sync(service, path, iface, method, args, type ? new GLib.VariantType(type) : null, 0, 10000,
        null);
}

function screenshot(file) {
    call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
        new GLib.Variant('(su)', ['org.gnome.Screenshot', 4]), '(u)');
    const [ok] = call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot', 'org.gnome.Shell.Screenshot',
        'Screenshot', new GLib.Variant('(bbs)', [false, false, file]), '(bs)').deep_unpack();
    if (!ok)
        throw new Error('the shell took no screenshot');
}

function key(keysym) {
    const service = 'org.gnome.Mutter.RemoteDesktop';
    const [session] = call(service, '/org/gnome/Mutter/RemoteDesktop', service, 'CreateSession', null, '(o)')
        .deep_unpack();
    const iface = 'org.gnome.Mutter.RemoteDesktop.Session';
    call(service, session, iface, 'Start', null, null);
    call(service, session, iface, 'NotifyKeyboardKeysym', new GLib.Variant('(ub)', [keysym, true]), null);
    call(service, session, iface, 'NotifyKeyboardKeysym', new GLib.Variant('(ub)', [keysym, false]), null);
    // The session ends with this process: let the key reach the shell first.
    GLib.usleep(200000);
    call(service, session, iface, 'Stop', null, null);
}

if (ARGV[0] === 'screenshot')
    screenshot(ARGV[1]);
else if (ARGV[0] === 'key')
    key(parseInt(ARGV[1]));
else
    throw new Error(`unknown command ${ARGV[0]}`);
