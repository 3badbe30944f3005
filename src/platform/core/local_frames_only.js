if (location.protocol === %LOCAL_PROTOCOL% && location.host === %LOCAL_HOST%) {
%BRIDGE_SCRIPT%
}
