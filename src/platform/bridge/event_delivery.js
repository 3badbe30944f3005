(function(){if(location.origin!==%ORIGIN%)return;var f=%INVOKE%;if(typeof f==="function")f("|event",%MESSAGE%);})();
