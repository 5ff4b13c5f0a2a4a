export {createTembrialWindows, TEMBRIAL_WINDOWS_VERSION};
